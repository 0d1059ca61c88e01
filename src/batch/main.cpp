// tarvo-batch: dispatches to the sub-commands declared in Commands.h.
#include "batch/Commands.h"
#include "project/HeapSettings.h"
#include "project/TarvoVersion.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: tarvo-batch <command> [arguments]\n"
    "commands:\n"
    "  info BASE.obj               print what the base mesh holds, as JSON\n"
    "  convert BASE.obj FRAME...   export the animation for 3D Studio MAX\n"
    "                              (options: tarvo-batch convert --help)\n";

} // namespace

int main(int argc, char** argv)
{
    ApplyHeapSettings();
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return RunInfo(args);
    if (command == "convert") return RunConvert(args);
    if (command == "--version") {
        std::cout << "tarvo-batch " << kTarvoVersion << "\n";
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    std::cerr << "tarvo-batch: unknown command '" << command << "'\n" << kUsage;
    return 2;
}
