#pragma once
// The one general error type of the system: an operation that fails raises it with the
// message text the user sees. Front ends catch it at their edge (event loop, batch main).
#include <stdexcept>
#include <string>

class TVorError : public std::runtime_error {
  public:
    explicit TVorError(const std::string& message) : std::runtime_error(message) {}
};

// What std::bad_alloc becomes where the work and its file are known: "Out of memory while
// reading the base mesh walk_0.obj" says what ran out and where, "std::bad_alloc" does not.
inline TVorError OutOfMemoryError(const std::string& doing)
{
    return TVorError("Out of memory while " + doing);
}
