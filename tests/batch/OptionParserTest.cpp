// The option table as a parser: every row the help prints is an option the command reads,
// each value kind refuses what it must with the message the user sees, and the options of a
// group exclude each other.
#include "batch/Options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Looks up a row of the command table for the tests below. The name must be one FindBatchCommand
// knows, since the returned reference goes straight into ParseCommandArgs; an unknown name is
// reported with the name itself in the failure text.
const TCommandHelp& Command(const char* name)
{
    const TCommandHelp* command = FindBatchCommand(name);
    EXPECT_NE(command, nullptr) << name;
    return *command;
}

// The usage error of parsing args, "" when they parse.
std::string ErrorOf(const char* command, const std::vector<std::string>& args)
{
    // Only TUsageError is turned into text; an exception of another type passes through and fails
    // the test that called. The parsed result is dropped, so a test that needs the values calls
    // ParseCommandArgs itself, as ShortNamesReadAsLong does.
    try {
        ParseCommandArgs(Command(command), args);
    } catch (const TUsageError& e) {
        return e.message;
    }
    return "";
}

// A value each kind takes.
std::string GoodValue(TValueKind kind)
{
    // Kinds that accept only certain words or endings have a case of their own. The rest share
    // "7", which has to pass as a whole number from 1, a number from 0, a position from 0 to 100
    // and a file name alike. A new kind that refuses "7" needs its own case, or
    // EveryListedOptionParses fails for the options that use it.
    switch (kind) {
    case TValueKind::Format:
        return "glb";
    case TValueKind::Picture:
        return "errors.svg";
    case TValueKind::FrameList:
        return "0,2";
    case TValueKind::FirstFrame:
        return "auto";
    default:
        return "7";
    }
}

// Every option the completion lists (from the help rows) is read by the parser, alone and
// with a value of its kind; a row that printed but did not parse would fail here.
TEST(OptionTable, EveryListedOptionParses)
{
    for (const TCommandHelp& command : BatchCommands()) {
        std::ostringstream names;
        PrintOptionNames(names, &command);
        std::istringstream lines(names.str());
        std::string line;
        while (std::getline(lines, line)) {
            // The option's name is the text up to the first space; a line without a space is taken
            // whole, because find then returns npos.
            const std::string name = line.substr(0, line.find(' '));
            if (name == "-h" || name == "--help") continue;
            // The list is built afresh for each option, so neither the "given twice" check nor the
            // group that excludes --every, --keys and --optimize can be set off by an option tried
            // earlier. It holds a base mesh and one frame; info takes a base mesh only, so an
            // option listed for info would be refused here because of the second file.
            std::vector<std::string> args = {"base.obj", "frame_1.obj", name};
            // The name is searched for inside the row's name text, so a row that holds a short and
            // a long spelling supplies a value for either. Switches get none, as a word after them
            // would be read as a file argument.
            for (const TOptionRow& row : command.rows)
                if (std::string(row.name).find(name) != std::string::npos &&
                    row.kind != TValueKind::Switch)
                    args.push_back(GoodValue(row.kind));
            EXPECT_EQ(ErrorOf(command.name, args), "") << command.name << " " << line;
        }
    }
}

// One row of the tables below: the words after the command's name, and the complete message they
// must produce.
struct ParseCase {
    const char* command;
    std::vector<std::string> args;
    std::string error; // "" when the arguments parse
};

// Holds no state of its own; the rows come from the two instantiations below, Kinds for option
// values and Arguments for how words combine.
class OptionErrors : public testing::TestWithParam<ParseCase> {};

// The whole message is compared, not a part of it, so a change of wording in the parser has to be
// made in these rows too.
TEST_P(OptionErrors, SayWhatIsWrong)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(ErrorOf(c.command, c.args), c.error);
}

// The rows sit on both sides of each limit. For whole numbers 2147483647 is the largest accepted,
// so 2147483648 is the first "too large". For decimals 3e38 still fits a float while 1e40 does
// not. A negative value gets the kind's own message however big it is, as -1e40 shows, and so does
// 1e-50, which is above 0 as written but becomes 0 as a float. Letter case counts for "auto" but
// not for a picture's ending: "Auto" is refused, "e.PNG" accepted.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OptionErrors,
    testing::Values(
        ParseCase{"convert", {"b.obj", "--scale", "2"}, ""},
        ParseCase{"convert",
                  {"b.obj", "--scale", "+2.5"},
                  "--scale needs a whole number from 1, not '+2.5'"},
        ParseCase{
            "convert", {"b.obj", "--scale", "0"}, "--scale needs a whole number from 1, not '0'"},
        ParseCase{"convert", {"b.obj", "--weld", "+0.5"}, ""},
        ParseCase{"convert", {"b.obj", "--weld", "2x"}, "--weld needs a number from 0, not '2x'"},
        ParseCase{"convert", {"b.obj", "--weld", "nan"}, "--weld needs a number from 0, not 'nan'"},
        ParseCase{
            "convert", {"b.obj", "--weld", "-0.001"}, "--weld needs a number from 0, not '-0.001'"},
        ParseCase{"convert", {"b.obj", "--weld", "0"}, ""},
        ParseCase{"convert", {"b.obj", "--every", "1"}, ""},
        ParseCase{
            "convert", {"b.obj", "--every", "0"}, "--every needs a whole number from 1, not '0'"},
        ParseCase{
            "convert", {"b.obj", "--every", "-3"}, "--every needs a whole number from 1, not '-3'"},
        ParseCase{"convert",
                  {"b.obj", "--every", "2.5"},
                  "--every needs a whole number from 1, not '2.5'"},
        // Past 32 bits a number is too large, not a mistyped word.
        ParseCase{"convert",
                  {"b.obj", "--max-keys", "99999999999999999999"},
                  "--max-keys 99999999999999999999 is too large (at most 2147483647)"},
        ParseCase{"convert",
                  {"b.obj", "--every", "2147483648"},
                  "--every 2147483648 is too large (at most 2147483647)"},
        ParseCase{"convert",
                  {"b.obj", "--max-keys", "-99999999999999999999"},
                  "--max-keys needs a whole number, not '-99999999999999999999'"},
        ParseCase{"convert", {"b.obj", "--keys", "0,12,30"}, ""},
        ParseCase{"convert",
                  {"b.obj", "--keys", "0,,3"},
                  "--keys needs frame numbers separated by commas, not '0,,3'"},
        ParseCase{"convert",
                  {"b.obj", "--keys", "2,-1"},
                  "--keys needs frame numbers separated by commas, not '2,-1'"},
        ParseCase{"convert", {"b.obj", "--optimize", "100"}, ""},
        ParseCase{"convert",
                  {"b.obj", "--optimize", "101"},
                  "--optimize needs a position from 0 to 100, not '101'"},
        ParseCase{"convert",
                  {"b.obj", "--optimize", "-1"},
                  "--optimize needs a position from 0 to 100, not '-1'"},
        ParseCase{"convert", {"b.obj", "--fps", "29.97"}, ""},
        ParseCase{"convert",
                  {"b.obj", "--fps", "0"},
                  "--fps: the frames per second must be a number above 0, not '0'"},
        ParseCase{"convert",
                  {"b.obj", "--fps", "fast"},
                  "--fps: the frames per second must be a number above 0, not 'fast'"},
        ParseCase{"convert",
                  {"b.obj", "--unit-scale", "inf"},
                  "--unit-scale: the unit scale must be a number above 0, not 'inf'"},
        // Past the float's range a decimal is too large too; one that rounds to 0 is not.
        ParseCase{"convert",
                  {"b.obj", "--fps", "1e40"},
                  "--fps 1e40 is too large (at most 3.4028235e+38)"},
        ParseCase{"convert",
                  {"b.obj", "--unit-scale", "+1E39"},
                  "--unit-scale +1E39 is too large (at most 3.4028235e+38)"},
        ParseCase{"convert",
                  {"b.obj", "--weld", "1e400"},
                  "--weld 1e400 is too large (at most 3.4028235e+38)"},
        ParseCase{"convert",
                  {"b.obj", "--weld", std::string(50, '9') + ".5"},
                  "--weld " + std::string(50, '9') + ".5 is too large (at most 3.4028235e+38)"},
        ParseCase{"convert", {"b.obj", "--fps", "3e38"}, ""},
        ParseCase{
            "convert", {"b.obj", "--weld", "1e-50"}, "--weld needs a number from 0, not '1e-50'"},
        ParseCase{"convert",
                  {"b.obj", "--weld", "0." + std::string(400, '0') + "1"},
                  "--weld needs a number from 0, not '0." + std::string(400, '0') + "1'"},
        ParseCase{
            "convert", {"b.obj", "--weld", "-1e40"}, "--weld needs a number from 0, not '-1e40'"},
        // One check and one message for a frame rate, in every command.
        ParseCase{"check",
                  {"b.obj", "f_1.mdd", "--fps", "0"},
                  "--fps: the frames per second must be a number above 0, not '0'"},
        ParseCase{"check", {"b.obj", "f_1.mdd", "--fps", "29.97"}, ""},
        ParseCase{"convert", {"b.obj", "--first-frame", "1001"}, ""},
        ParseCase{"convert",
                  {"b.obj", "--first-frame", "-1"},
                  "--first-frame needs a frame number or auto, not '-1'"},
        ParseCase{"check",
                  {"b.obj", "f_1.obj", "--first-frame", "Auto"},
                  "--first-frame needs a frame number or auto, not 'Auto'"},
        ParseCase{"convert",
                  {"b.obj", "--format", "fbx"},
                  "--format needs one of ms, glb, gltf, pc2, mdd, not 'fbx'"},
        ParseCase{"convert", {"b.obj", "--errors-plot", "e.PNG"}, ""},
        ParseCase{"convert",
                  {"b.obj", "--errors-plot", "e.jpg"},
                  "--errors-plot needs a .png or .svg file, not 'e.jpg'"},
        ParseCase{"convert", {"b.obj", "--output", ""}, "-o needs a file name"},
        ParseCase{"convert", {"b.obj", "--errors-csv", ""}, "--errors-csv needs a file name"},
        ParseCase{"convert", {"b.obj", "-o"}, "-o needs a value"},
        ParseCase{"convert", {"b.obj", "--output"}, "--output needs a value"}));

// The order of the checks shows in the messages: --optimize given twice is reported as a clash
// within its group, not as a repeat. Two spellings of one option count as the same option, so -o
// followed by --output is a repeat, named by the later spelling. A repeated switch is accepted,
// having no value that could conflict.
INSTANTIATE_TEST_SUITE_P(
    Arguments, OptionErrors,
    testing::Values(ParseCase{"convert", {"--json"}, "the base mesh is missing"},
                    ParseCase{"convert", {"b.obj"}, ""},
                    // A folder alone is a whole take: check itself refuses a file without frames.
                    ParseCase{"check", {"b.obj"}, ""},
                    ParseCase{"check", {"b.obj", "--", "--json"}, ""}, // a frame file named --json
                    ParseCase{"info", {"a.obj", "b.obj"}, "one base mesh only, not also b.obj"},
                    ParseCase{"info", {"a.obj", "--json"}, "unknown option '--json'"},
                    ParseCase{"convert", {"b.obj", "-"}, ""}, // "-" is a file name, not an option
                    ParseCase{"convert",
                              {"b.obj", "--every", "2", "--keys", "1"},
                              "--every, --keys and --optimize exclude each other"},
                    ParseCase{"convert",
                              {"b.obj", "--optimize", "5", "--optimize", "6"},
                              "--every, --keys and --optimize exclude each other"},
                    // A value given twice is refused rather than the last taken silently.
                    ParseCase{"convert",
                              {"b.obj", "--max-keys", "3", "--max-keys", "4"},
                              "--max-keys is given twice; give it once"},
                    ParseCase{"convert",
                              {"b.obj", "-o", "one.glb", "--output", "two.glb"},
                              "--output is given twice; give it once"},
                    ParseCase{"convert", {"b.obj", "--json", "--json"}, ""}));

// Files and options are mixed on purpose: f_1.obj stands between two options and must still be
// collected as a file.
TEST(OptionTable, ShortNamesReadAsLong)
{
    const TParsedArgs args =
        ParseCommandArgs(Command("convert"), {"b.obj", "-o", "one.glb", "--fps", "12", "f_1.obj",
                                              "--keys", "3,1", "--", "-o"});
    // Given as -o, asked for by the long name.
    EXPECT_EQ(args.Text("--output"), "one.glb");
    // 12 has an exact float value, so plain equality is enough here.
    EXPECT_EQ(args.Number("--fps"), 12.0f);
    // The frames come back in the order typed, 3 before 1; parsing does not sort them.
    EXPECT_EQ(args.FrameList("--keys"), (std::vector<int32_t>{3, 1}));
    EXPECT_FALSE(args.Has("--json"));
    // The second -o comes after "--", so it is a file name: it joins the list instead of counting
    // as a repeat of the first, and "--" itself is left out.
    EXPECT_EQ(args.arguments, (std::vector<std::string>{"b.obj", "f_1.obj", "-o"}));
}

} // namespace
