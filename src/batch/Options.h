#pragma once
// The one table of tarvo-batch's commands and options. It prints every help text
// (`tarvo-batch --help`, `tarvo-batch COMMAND --help`, `tarvo-batch help COMMAND`, the usage
// text after a wrong invocation, the option list the bash completion asks for) and it parses
// every command's arguments: an option's value kind, range, repeats and the usage error for a
// wrong value all follow from its row. Adding an option is adding one row to the table in
// Options.cpp; the command then reads its value by name from TParsedArgs.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What an option's value must be; each kind has its check and its "needs ..." text.
enum class TValueKind {
    Argument,    // not an option: one argument of the command ("BASE.obj")
    Arguments,   // not an option: the rest of the arguments ("FRAME...")
    Switch,      // takes no value
    Text,        // any text
    FileName,    // any text but the empty one
    Number,      // a finite decimal number ("+1.5" too)
    Distance,    // a finite decimal number from 0
    WholeNumber, // a whole number, any sign
    Count,       // a whole number from 1
    Fps,         // frames per second, as the exports take them (FpsProblem)
    UnitScale,   // a unit scale, as the exports take it (UnitScaleProblem)
    Position,    // a whole number from 0 to 100
    FrameList,   // frame numbers from 0, separated by commas
    FirstFrame,  // a frame number from 0, or "auto"
    Format,      // an export format's name
    Picture,     // a .png or .svg file name
};

// One line of a command's help and how its option is read. name is "--weld", "-o, --output"
// or an argument ("FRAME..."); value is the placeholder of the option's value ("" for a
// switch). text says in one line what it does and its default. Rows stand in the order of the
// work. An option with a value is given once; the options of one group (group > 0) exclude
// each other, even a second use of the same one. missing is an argument's usage error when it
// is not given (null: it may be left out).
struct TOptionRow {
    const char* name;
    const char* value;
    const char* text;
    TValueKind kind = TValueKind::Switch;
    int group = 0;
    const char* missing = nullptr;
};

struct TCommandHelp {
    const char* name;      // "convert"
    const char* arguments; // what follows the command on the usage line
    const char* summary;   // one line
    std::vector<TOptionRow> rows;
    const char* tooMany = nullptr; // the usage error before a surplus argument (null: none)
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
// `tarvo-batch help help`: the help command's own help.
void PrintHelpCommandHelp(std::ostream& out);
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

// A command's arguments as its table rows read them. Options are looked up by their last
// name in the table ("--output" for "-o, --output"); every value has passed its kind's check.
class TParsedArgs {
  public:
    // The arguments that are not options, in their order (after "--" too).
    std::vector<std::string> arguments;

    bool Has(std::string_view option) const;
    // The last value given, or none.
    std::optional<std::string> Text(std::string_view option) const;
    std::optional<float> Number(std::string_view option) const;        // Number, Fps, ...
    std::optional<int32_t> WholeNumber(std::string_view option) const; // WholeNumber, Count, ...
    std::vector<int32_t> FrameList(std::string_view option) const;     // empty when not given

    void Add(std::string option, std::string value);

  private:
    std::vector<std::pair<std::string, std::string>> given_; // in the order given
};

// Reads args by command's rows. Throws TUsageError for an unknown option, a missing or wrong
// value (a whole number past 32 bits is "too large"), an option with a value given twice,
// options of one group together, or a missing or surplus argument.
TParsedArgs ParseCommandArgs(const TCommandHelp& command, const std::vector<std::string>& args);

// The value checks of the kinds, for a command that reads a value again.
bool ParseWholeNumber(std::string_view text, int32_t& value);
// A decimal number as the project's value prompts take it; a leading '+' is allowed.
bool ParseNumber(std::string_view text, float& value);
// A number past the float's range ("1e40"), which ParseNumber refuses: too large, not a
// mistyped word. False for one so small that it rounds to 0 and for a negative one.
bool NumberPastFloatRange(std::string_view text);
// The largest such number as the messages print it: "3.4028235e+38".
std::string LargestNumberText();
// "0,12,30": frame numbers from 0; false for an empty item or any other text.
bool ParseFrameList(std::string_view text, std::vector<int32_t>& frames);

// The frame every command runs in: `--help`/`-h` (before any "--") prints the command's help;
// otherwise the arguments are parsed by the command's rows and work runs on them. A
// TUsageError prints "tarvo-batch NAME: MESSAGE" and the usage (status 2); any other exception
// prints "tarvo-batch: MESSAGE" unless the message is empty, as for a command whose notice was
// already shown (status 1). Returns work's status otherwise.
int RunBatchCommand(const char* name, const std::vector<std::string>& args,
                    const std::function<int(const TParsedArgs&)>& work);
