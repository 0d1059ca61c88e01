#pragma once
// The sub-commands of tarvo-batch. Each returns the process exit status:
// 0 success, 1 error (message on standard error), 2 usage error.
#include <string>
#include <vector>

int RunInfo(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
