#pragma once
// The one table of tarvo-batch's commands and options. Every help text is printed from it:
// `tarvo-batch --help`, `tarvo-batch COMMAND --help`, `tarvo-batch help COMMAND`, the usage
// text after a wrong invocation and the option list the bash completion asks for. Adding an
// option is adding one row here (the parser in the command's file still reads it).
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// One line of a command's help. name is "--weld", "-o, --output" or an argument ("FRAME...");
// value is the placeholder of the option's value ("" for a switch). text says in one line what
// it does and its default. Rows stand in the order of the work.
struct TOptionRow {
    const char* name;
    const char* value;
    const char* text;
};

struct TCommandHelp {
    const char* name;      // "convert"
    const char* arguments; // what follows the command on the usage line
    const char* summary;   // one line
    std::vector<TOptionRow> rows;
};

// The commands in the order the help lists them.
const std::vector<TCommandHelp>& BatchCommands();
// The command of that name, or null.
const TCommandHelp* FindBatchCommand(std::string_view name);

// What follows the program's usage error: the usage lines and the commands.
void PrintProgramUsage(std::ostream& out);
// The program's help: name line, usage lines, commands, every command's options, exit status.
void PrintProgramHelp(std::ostream& out);
// A command's help (also `tarvo-batch help COMMAND`): name line, usage, options, exit status.
void PrintCommandHelp(std::ostream& out, const TCommandHelp& command);
// What follows a usage error's message line: the usage line and the options.
void PrintCommandUsage(std::ostream& out, const TCommandHelp& command);
// For the completion script: one line per option name and its value placeholder ("--weld
// THRESHOLD", "--dry-run"), both names of "-o, --output" on lines of their own; without a
// command, the command names one per line.
void PrintOptionNames(std::ostream& out, const TCommandHelp* command);
// "tarvo-batch 1.2.3"
void PrintVersion(std::ostream& out);

// A wrong invocation, found while reading a command's arguments.
struct TUsageError {
    std::string message;
};

// The frame every command runs in: `--help`/`-h` (before any "--") prints the command's help;
// otherwise work runs. A TUsageError from it prints "tarvo-batch NAME: MESSAGE" and the usage
// (status 2); any other exception prints "tarvo-batch: MESSAGE" unless the message is empty, as
// for a command whose notice was already shown (status 1). Returns work's status otherwise.
int RunBatchCommand(const char* name, const std::vector<std::string>& args,
                    const std::function<int()>& work);
