// tarvo-batch: dispatches to the sub-commands declared in Commands.h; the help texts come
// from the command table (Options.h).
#include "base/AtomicFile.h"
#include "base/DiagnosticLine.h"
#include "base/HeapSettings.h"
#include "base/TarvoVersion.h"
#include "batch/Commands.h"
#include "batch/Options.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Returns the exit status as well as printing, so a caller can end with return UsageError(...).
// The text goes to standard error, which keeps standard output free for requested help.
int UsageError(const std::string& message)
{
    std::cerr << "tarvo-batch: " << message << "\n";
    PrintProgramUsage(std::cerr);
    return 2;
}

// help, help COMMAND (help help too), and help --options [COMMAND] for the completion script.
int RunHelp(const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintProgramHelp(std::cout);
        return 0;
    }
    if (args[0] == "--options" && args.size() <= 2) {
        // A null command stands for help --options without a name, but an unknown name gives null
        // too; the size test on the next line tells the two apart.
        const TCommandHelp* command = args.size() == 2 ? FindBatchCommand(args[1]) : nullptr;
        if (args.size() == 2 && !command) return UsageError("unknown command '" + args[1] + "'");
        PrintOptionNames(std::cout, command);
        return 0;
    }
    if (args.size() > 1) return UsageError("help takes one command, not " + args[1]);
    // Answered ahead of the table lookup, so help about help does not depend on FindBatchCommand
    // knowing that name.
    if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        PrintHelpCommandHelp(std::cout);
        return 0;
    }
    const TCommandHelp* command = FindBatchCommand(args[0]);
    if (!command) return UsageError("unknown command '" + args[0] + "'");
    PrintCommandHelp(std::cout, *command);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // These calls act on the whole process, so they run before the dispatch and hold for whichever
    // command follows.
    RemoveTemporariesOnSignals();
    ApplyHeapSettings();
    SetDiagnosticLines(false); // every error is printed once, as "tarvo-batch: TEXT"
    // Must precede the reads below: argv + 2 would lie past argv + argc when no command was typed.
    // For tarvo-batch convert a.obj, argc is 3, command is convert and args holds just a.obj.
    if (argc < 2) return UsageError("a command is missing");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return RunInfo(args);
    if (command == "convert") return RunConvert(args);
    if (command == "check") return RunCheck(args);
    if (command == "help") return RunHelp(args);
    if (command == "--help" || command == "-h") {
        PrintProgramHelp(std::cout);
        return 0;
    }
    if (command == "--version") {
        PrintVersion(std::cout);
        return 0;
    }
    return UsageError("unknown command '" + command + "'");
}
