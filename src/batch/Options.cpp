// The help texts of tarvo-batch, all printed from the command table. The layout suits a
// terminal and help2man alike: a name line, "Usage:" lines, sections ending in a colon and
// option lines that start with two spaces and the option.
#include "batch/Options.h"

#include "base/TarvoVersion.h"

#include <algorithm>
#include <string>

namespace {

// Stands outside the command table: PrintRows and PrintOptionNames add it after a command's own
// rows, so a row for it in the table would show up twice.
constexpr TOptionRow kHelpRow{"-h, --help", "", "print this help and exit"};
constexpr std::size_t kTextColumn = 26; // where the descriptions start

// Shared by the command list and the help command's own page, so both describe it in the same
// words.
constexpr const char* kHelpCommandSummary = "print the help of the program or of a command";

// Options of this group exclude each other.
constexpr int kKeyChoice = 1;

using enum TValueKind;

// Everything printed here follows this order, of the commands and of the rows within each. A row
// that stops early keeps the defaults of TOptionRow: a switch, in no group, with no error when it
// is left out. The last string of "info" ends in a space because the surplus argument is printed
// right after it. The three rows with kKeyChoice are alternatives, so --every 2 together with
// --keys 0,12 is a usage error.
const std::vector<TCommandHelp> kCommands = {
    {"info",
     "BASE.obj",
     "print what the base mesh holds, as JSON",
     {
         {"BASE.obj", "", "the OBJ file to read; its MTL library is read from beside it", Argument,
          0, "the base mesh is missing"},
     },
     "one base mesh only, not also "},
    {"convert",
     "BASE.obj FRAME... [OPTION]...",
     "export the animation (3D Studio MAX, glTF, PC2 or MDD)",
     {
         {"BASE.obj", "", "the base mesh, the first OBJ file; a folder alone: its one take",
          Argument, 0, "the base mesh is missing"},
         {"FRAME...", "", "all .obj (made .dat beside them), all .dat, or one .pc2/.mdd cache",
          Arguments},
         {"--name", "NAME", "name of the animation (default: Figure)", Text},
         {"--scale", "N", "scale factor, a whole number from 1 (default: 100)", Count},
         {"--weld", "THRESHOLD", "weld vertices closer than THRESHOLD (default: no weld)",
          Distance},
         {"--every", "N", "every N-th frame on, the others off (default: all frames on)", Count,
          kKeyChoice},
         {"--keys", "LIST", "only the frames of LIST on, e.g. 0,12,30 (default: all on)", FrameList,
          kKeyChoice},
         {"--first-frame", "F|auto", "file number F is frame 0; auto: the lowest (default: 0)",
          FirstFrame},
         {"--optimize", "POSITION", "auto optimize, slide bar at POSITION 0 to 100 (default: off)",
          Position, kKeyChoice},
         {"--fewest", "", "with --optimize: the fewest key frames for its tolerance"},
         {"--max-keys", "K", "at most K key frames, the largest error smallest", WholeNumber},
         {"--max-deviation", "P%", "fewest key frames, every vertex within P% of the figure's size",
          Text},
         {"--weights", "blend|solved",
          "glTF: each frame solved over all key frames (default: blend of two)", Text},
         {"--max-active", "N", "with --weights solved: at most N weights on per frame",
          WholeNumber},
         {"--no-preserve-colors", "",
          "MAXScript: textures without the colours' tint (default: tint)"},
         {"--no-motion-blur", "", "leave motion blur off (default: on)"},
         {"-o, --output", "OUT.ms",
          "the export; its extension is the format (default: BASE.ms here)", FileName},
         {"--format", "ms|glb|gltf|pc2|mdd",
          "the format; OUT without its extension gets it (default: OUT's)", Format},
         {"--fps", "N", "glTF and MDD frames per second, as the scene had (default: 24)", Fps},
         {"--unit-scale", "F", "multiplies the coordinates of glTF, PC2, MDD (default: 1)",
          UnitScale},
         {"--compact", "", "glTF for the web: quantised, meshopt-compressed (default: plain)"},
         {"--compact-bits", "N",
          "with --compact: grid bits along the figure, 8 to 16 (default: 14)", WholeNumber},
         {"--dry-run", "", "load and set up, write no export (default: write)"},
         {"--save-project", "FILE.tarvo",
          "also save the work as a project (tarvo, convert FILE.tarvo)", Text},
         {"--json", "", "print the result as one JSON object on standard output"},
         {"--errors-csv", "FILE.csv",
          "each frame's error and worst vertex: frame,key,error,worst_vertex", FileName},
         {"--errors-plot", "FILE.png|.svg",
          "draw the errors, key frames and tolerance as a picture", Picture},
         {"--quiet", "", "no progress bar, notes or warnings, errors only (default: all)"},
     }},
    {"check",
     "BASE.obj FRAME... [OPTION]...",
     "report what loading a sequence would meet (exit 1: a frame fails)",
     {
         {"BASE.obj", "", "the base mesh, whose vertex count every frame has; or a folder alone",
          Argument, 0, "the base mesh is missing"},
         {"FRAME...", "", "all .obj, all .dat, or one .pc2/.mdd cache; nothing is written",
          Arguments},
         {"--first-frame", "F|auto", "file number F is frame 0; auto: the lowest (default: 0)",
          FirstFrame},
         {"--fps", "N", "the frames per second an MDD cache's times count (default: 24)", Fps},
         {"--json", "", "print the report as one JSON object on standard output"},
     }},
};

// Closes the full help pages only; the shorter usage texts leave it out.
constexpr const char* kExitStatus = "Exit status:\n"
                                    "  0  success\n"
                                    "  1  error (the message on standard error)\n"
                                    "  2  usage error (wrong command, option or value)\n";

// Puts the name and its placeholder in a left column and the description at a fixed position. Only
// name, value and text are read, so callers may pass a row made up on the spot for something that
// is not an option.
void PrintRow(std::ostream& out, const TOptionRow& row)
{
    std::string head = "  ";
    head += row.name;
    // Tests the first character, not the pointer, so a row without a value needs "" here and never
    // null.
    if (*row.value != '\0') {
        head += ' ';
        head += row.value;
    }
    // Pads to the text column but keeps at least two spaces before the description. "--weld
    // THRESHOLD" takes 18 characters with its indent and is padded to 26; "--save-project
    // FILE.tarvo" takes 27, so its description starts after 29 instead. The new size is always
    // larger than the old one, so nothing is cut off.
    head.resize(std::max(head.size() + 2, kTextColumn), ' ');
    out << head << row.text << "\n";
}

// The help row comes last in every command's list, which is why the tables need not carry it.
void PrintRows(std::ostream& out, const TCommandHelp& command)
{
    for (const TOptionRow& row : command.rows)
        PrintRow(out, row);
    PrintRow(out, kHelpRow);
}

// Splits a name such as "-o, --output" at each comma and repeats the placeholder for every part,
// giving "-o OUT.ms" and "--output OUT.ms".
void PrintNames(std::ostream& out, const TOptionRow& row)
{
    std::string_view names = row.name;
    if (names.empty() || names.front() != '-') return; // an argument, not an option
    while (!names.empty()) {
        // Without a comma this is npos, and substr then takes the whole rest as the last name.
        const std::size_t comma = names.find(", ");
        out << names.substr(0, comma);
        if (*row.value != '\0') out << ' ' << row.value;
        out << "\n";
        // Skips the comma and its space. The npos case needs its own branch: npos + 2 wraps round
        // to 1, so the loop would go on to print "-weld" after "--weld", then "weld", and so on.
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 2);
    }
}

} // namespace

// Hands out the table itself, not a copy, so references and pointers into it stay good while the
// program runs.
const std::vector<TCommandHelp>& BatchCommands()
{
    return kCommands;
}

// Compares the whole name, with case, so "Convert" or "conv" finds nothing. "help" gives null too,
// as it has no entry in the table. The pointer refers into the constant table, and the caller must
// not delete it.
const TCommandHelp* FindBatchCommand(std::string_view name)
{
    for (const TCommandHelp& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// Also forms the middle of PrintCommandHelp, so a change here shows in both the usage text and the
// full help.
void PrintCommandUsage(std::ostream& out, const TCommandHelp& command)
{
    out << "Usage: tarvo-batch " << command.name << " " << command.arguments << "\n\n"
        << "Options:\n";
    PrintRows(out, command);
}

void PrintCommandHelp(std::ostream& out, const TCommandHelp& command)
{
    out << "tarvo-batch " << command.name << " - " << command.summary << "\n\n";
    PrintCommandUsage(out, command);
    out << "\n" << kExitStatus;
}

void PrintProgramUsage(std::ostream& out)
{
    // Both leads are seven characters wide, which keeps the command lines aligned below each
    // other.
    const char* lead = "Usage: ";
    for (const TCommandHelp& command : kCommands) {
        out << lead << "tarvo-batch " << command.name << " " << command.arguments << "\n";
        lead = "  or:  ";
    }
    // The help command is not in the table, so its usage line and its row below are written by
    // hand.
    out << lead << "tarvo-batch help [COMMAND]\n\n";
    out << "Commands:\n";
    for (const TCommandHelp& command : kCommands)
        PrintRow(out, {command.name, "", command.summary});
    PrintRow(out, {"help", "[COMMAND]", kHelpCommandSummary});
}

// Written out by hand because there is no table entry to print from; its argument row is made on
// the spot.
void PrintHelpCommandHelp(std::ostream& out)
{
    out << "tarvo-batch help - " << kHelpCommandSummary << "\n\n"
        << "Usage: tarvo-batch help [COMMAND]\n\n"
        << "Options:\n";
    PrintRow(out, {"COMMAND", "", "the command whose help to print (default: the program's)"});
    out << "\n" << kExitStatus;
}

void PrintProgramHelp(std::ostream& out)
{
    out << "tarvo-batch - turn a numbered OBJ sequence into a morph animation\n\n";
    PrintProgramUsage(out);
    out << "\nOptions:\n";
    PrintRow(out, kHelpRow);
    PrintRow(out, {"--version", "", "print the version and exit"});
    // Each section comes from PrintRows, so the help row is repeated under every command as well
    // as in the general options above.
    for (const TCommandHelp& command : kCommands) {
        out << "\nOptions of " << command.name << ":\n";
        PrintRows(out, command);
    }
    out << "\n" << kExitStatus;
}

// A null command is a valid request and selects the list of command names instead of options.
void PrintOptionNames(std::ostream& out, const TCommandHelp* command)
{
    if (!command) {
        for (const TCommandHelp& each : kCommands)
            out << each.name << "\n";
        // Added by hand, since the loop over the table cannot supply it.
        out << "help\n";
        return;
    }
    // Argument rows such as "BASE.obj" produce no line, because PrintNames passes over names
    // without a leading dash.
    for (const TOptionRow& row : command->rows)
        PrintNames(out, row);
    PrintNames(out, kHelpRow);
}

void PrintVersion(std::ostream& out)
{
    out << "tarvo-batch " << kTarvoVersion << "\n";
}
