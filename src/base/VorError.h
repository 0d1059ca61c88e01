#pragma once
// The one general error type of the system: an operation that fails raises it with the
// message text the user sees. Front ends catch it at their edge (event loop, batch main).
#include <stdexcept>
#include <string>

class TVorError : public std::runtime_error {
  public:
    explicit TVorError(const std::string& message) : std::runtime_error(message) {}
};
