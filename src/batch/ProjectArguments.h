#pragma once
// tarvo-batch convert FILE.tarvo: the project's settings as the options that convert takes,
// so a project exports through the same road as a typed command; and the project that a
// convert's work makes (--save-project).
#include <string>
#include <vector>

struct TProjectFile;

// True when the first argument of convert names a project file.
bool IsProjectArgument(const std::vector<std::string>& args);
// args with the project (args[0]) replaced by its base mesh, frames and options; the options
// given after it come last, and an -o/--output among them replaces the project's export name.
// Throws TUsageError for a project that convert cannot carry out (welded more than once, no
// key frame switched on) and TVorError for one that cannot be read.
std::vector<std::string> ProjectConvertArguments(const std::vector<std::string>& args);
