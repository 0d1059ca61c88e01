// Reading a command's arguments by its rows in the option table, and the frame every command
// runs in.
#include "base/NumberFormat.h"
#include "base/VorPath.h"
#include "batch/Options.h"
#include "batch/StreamOutput.h"
#include "export/ExportFormats.h"
#include "project/FirstFrame.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <string_view>

namespace {

// The name an option is looked up by: the last of "-o, --output".
std::string_view KeyOf(const TOptionRow& row)
{
    // In "-o, --output" the last ", " is at 2, so the key starts at 4: "--output". Values are
    // stored under this key alone, so asking TParsedArgs for "-o" finds nothing.
    const std::string_view names = row.name;
    const std::size_t comma = names.rfind(", ");
    return comma == std::string_view::npos ? names : names.substr(comma + 2);
}

// The name a value's usage error starts with: the first of "-o, --output".
std::string_view LeadOf(const TOptionRow& row)
{
    // With a single name find returns npos, and substr then yields the whole name.
    const std::string_view names = row.name;
    return names.substr(0, names.find(", "));
}

// Tries each spelling in the row's name in turn and wants an exact match: "-o" and "--output" both
// fit "-o, --output", while the shortened "--out" does not.
bool Names(const TOptionRow& row, std::string_view arg)
{
    std::string_view names = row.name;
    while (!names.empty()) {
        const std::size_t comma = names.find(", ");
        if (names.substr(0, comma) == arg) return true;
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 2);
    }
    return false;
}

// Rows of these kinds describe positional arguments. OptionNamed passes over them and
// CheckArguments looks at nothing else, so a row is either an option or an argument.
bool IsArgumentRow(const TOptionRow& row)
{
    return row.kind == TValueKind::Argument || row.kind == TValueKind::Arguments;
}

// The first matching row wins. The result points into the command's own rows and is null for an
// unknown option, which ParseCommandArgs reports.
const TOptionRow* OptionNamed(const TCommandHelp& command, std::string_view arg)
{
    for (const TOptionRow& row : command.rows)
        if (!IsArgumentRow(row) && Names(row, arg)) return &row;
    return nullptr;
}

// What a value of kind must be, after "--option needs ".
std::string Needs(TValueKind kind)
{
    // Fps and UnitScale have no case here because ValueError words them itself before it gets this
    // far.
    switch (kind) {
    case TValueKind::Count:
        return "a whole number from 1";
    case TValueKind::Distance:
        return "a number from 0";
    case TValueKind::FileName:
        return "a file name";
    case TValueKind::Number:
        return "a number";
    case TValueKind::WholeNumber:
        return "a whole number";
    case TValueKind::Position:
        return "a position from 0 to 100";
    case TValueKind::FrameList:
        return "frame numbers separated by commas";
    case TValueKind::FirstFrame:
        return "a frame number or auto";
    case TValueKind::Format:
        return "one of " + ExportFormatNames();
    case TValueKind::Picture:
        return "a .png or .svg file";
    default:
        return "a value";
    }
}

// Tests a value and throws the parsed result away; the text is stored and parsed again by the
// getters of TParsedArgs. Both sides use the same parsers, so a value accepted here can be read
// later.
bool Fits(TValueKind kind, const std::string& text)
{
    float number = 0;
    int32_t whole = 0;
    std::vector<int32_t> frames;
    switch (kind) {
    case TValueKind::FileName:
        return !text.empty();
    case TValueKind::Number:
        return ParseNumber(text, number);
    case TValueKind::Distance:
        return ParseNumber(text, number) && number >= 0.0f;
    case TValueKind::WholeNumber:
        return ParseWholeNumber(text, whole);
    case TValueKind::Count:
        return ParseWholeNumber(text, whole) && whole >= 1;
    case TValueKind::Fps:
        // An empty text from FpsProblem means the rate is acceptable, so the range is kept in one
        // place; UnitScaleProblem works the same way.
        return ParseNumber(text, number) && FpsProblem(number).empty();
    case TValueKind::UnitScale:
        return ParseNumber(text, number) && UnitScaleProblem(number).empty();
    case TValueKind::Position:
        return ParseWholeNumber(text, whole) && whole >= 0 && whole <= 100;
    case TValueKind::FrameList:
        return ParseFrameList(text, frames);
    case TValueKind::FirstFrame:
        return ParseFirstFrame(text).has_value();
    case TValueKind::Format:
        return ExportFormatNamed(text).has_value();
    case TValueKind::Picture: {
        const std::string extension = LowerCaseExtension(text);
        // A stream output passes without an extension, matching WriteErrorsPlot, which gives it
        // the SVG form.
        return extension == ".png" || extension == ".svg" || IsStreamOutput(text);
    }
    // Kinds without a case are not checked, so even an empty value passes.
    default:
        return true;
    }
}

bool IsDecimalKind(TValueKind kind)
{
    return kind == TValueKind::Number || kind == TValueKind::Distance || kind == TValueKind::Fps ||
           kind == TValueKind::UnitScale;
}

// A whole number too large for 32 bits: "99999999999999999999" is no mistyped word.
bool TooLarge(TValueKind kind, std::string_view text)
{
    if (kind != TValueKind::WholeNumber && kind != TValueKind::Count &&
        kind != TValueKind::Position && kind != TValueKind::FirstFrame)
        return false;
    int32_t whole = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, whole);
    // from_chars still moves ptr past all the digits on overflow, so ptr == end tells "3000000000"
    // (too large) from "3000000000x" (mistyped). A negative overflow is left to the general
    // message, since "at most" would mislead. Empty text fails the first test, so front() is not
    // reached.
    return ec == std::errc::result_out_of_range && ptr == end && text.front() != '-';
}

// The usage error of a value that does not fit row's kind.
std::string ValueError(const TOptionRow& row, const std::string& value)
{
    const std::string lead(LeadOf(row));
    // The range messages come first: "3000000000" is a whole number, and "needs a whole number"
    // would be a puzzling answer to it.
    if (TooLarge(row.kind, value))
        return lead + " " + value + " is too large (at most " +
               std::to_string(std::numeric_limits<int32_t>::max()) + ")";
    if (IsDecimalKind(row.kind) && NumberPastFloatRange(value))
        return lead + " " + value + " is too large (at most " + LargestNumberText() + ")";
    // The exports' own range, in the words every program uses for it.
    if (row.kind == TValueKind::Fps) return lead + ": " + FpsProblem(0) + ", not '" + value + "'";
    if (row.kind == TValueKind::UnitScale)
        return lead + ": " + UnitScaleProblem(0) + ", not '" + value + "'";
    std::string message = lead + " needs " + Needs(row.kind);
    // A file name fails only when it is empty, so there is nothing to quote.
    if (row.kind != TValueKind::FileName) message += ", not '" + value + "'";
    return message;
}

// The group's options joined for its usage error: "--every, --keys and --optimize".
std::string GroupNames(const TCommandHelp& command, int group)
{
    std::vector<std::string_view> names;
    for (const TOptionRow& row : command.rows)
        if (row.group == group) names.push_back(row.name);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name is joined by " and ", those before it by a comma: three names give "a, b
        // and c", two give "a and b".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// The argument rows take the arguments in order; a missing one that must be given is an error.
void CheckArguments(const TCommandHelp& command, const std::vector<std::string>& arguments)
{
    // taken counts the arguments claimed by rows so far; rest is set once a row accepts any number
    // of them.
    std::size_t taken = 0;
    bool rest = false;
    for (const TOptionRow& row : command.rows) {
        if (!IsArgumentRow(row)) continue;
        // Tested before the row claims anything, so the first unfilled row supplies the message.
        // An empty string counts as given, because only the number of arguments is compared.
        if (taken >= arguments.size() && row.missing) throw TUsageError{row.missing};
        if (row.kind == TValueKind::Arguments) {
            rest = true;
            // This row claims all that is left. A later row with a missing text would therefore
            // throw whatever was given, so such a row belongs last.
            taken = arguments.size();
        } else if (taken < arguments.size()) {
            ++taken;
        }
    }
    // With two single rows and three arguments taken ends at 2, and arguments[2], the first
    // surplus one, is named. A command without a tooMany text gets no such error.
    if (!rest && taken < arguments.size() && command.tooMany)
        throw TUsageError{command.tooMany + arguments[taken]};
}

} // namespace

// Succeeds only if the whole text is one number that fits 32 bits: "12x", " 12", "+12" and empty
// text all fail. value may be changed even on failure ("12x" leaves 12 in it), so look at the
// result first.
bool ParseWholeNumber(std::string_view text, int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool ParseNumber(std::string_view text, float& value)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1); // from_chars takes no '+'
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also accepts "inf" and "nan", which isfinite turns away; ptr == end refuses
    // trailing characters such as "1.5mm".
    return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

// Tells a number too large for a float from one that is mistyped or too small, so that ValueError
// can name the limit. Negative numbers give false.
bool NumberPastFloatRange(std::string_view text)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return false;
    const char* end = text.data() + text.size();
    float narrow = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, narrow);
    if (ec != std::errc::result_out_of_range || ptr != end) return false;
    // Out of the float's range: too large, or so small that it rounds to 0.
    double wide = 0;
    const auto [widePtr, wideEc] = std::from_chars(text.data(), end, wide);
    // A double still holds most such numbers and settles the question: "1e39" is above the largest
    // float, while "1e-60" is merely tiny.
    if (wideEc == std::errc()) return wide > std::numeric_limits<float>::max();
    // Past the double's range too, only the spelling is left to judge by. The sign of the exponent
    // decides: "1e999" is too large, "1e-999" is not.
    const std::size_t exponent = text.find_first_of("eE");
    if (exponent != std::string_view::npos)
        return exponent + 1 < text.size() && text[exponent + 1] != '-';
    // Without an exponent, a nonzero digit before the point means a huge number, as in 400
    // written-out digits; "0.000...1" has only zeros there and is too small.
    const std::string_view whole = text.substr(0, text.find('.'));
    return whole.find_first_not_of('0') != std::string_view::npos;
}

std::string LargestNumberText()
{
    std::string text;
    AppendShortest(text, std::numeric_limits<float>::max());
    return text;
}

// Reads "3,7,12" piece by piece, keeping order and duplicates. An empty piece is no number, so "",
// "3," and "3,,7" fail, as does a negative frame. After a failure frames still holds the pieces
// read before it.
bool ParseFrameList(std::string_view text, std::vector<int32_t>& frames)
{
    frames.clear();
    while (true) {
        const std::size_t comma = text.find(',');
        int32_t frame = 0;
        if (!ParseWholeNumber(text.substr(0, comma), frame) || frame < 0) return false;
        frames.push_back(frame);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// Compares with the stored key, so option must be the last spelling in its row.
bool TParsedArgs::Has(std::string_view option) const
{
    for (const auto& [name, value] : given_)
        if (name == option) return true;
    return false;
}

// Searches from the end, so the latest value added under a name wins. A switch that was given
// yields an empty string, one that was not yields nullopt.
std::optional<std::string> TParsedArgs::Text(std::string_view option) const
{
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == option) return it->second;
    return std::nullopt;
}

// nullopt stands both for an option not given and for text that is no number; Has tells the two
// apart.
std::optional<float> TParsedArgs::Number(std::string_view option) const
{
    const std::optional<std::string> text = Text(option);
    float value = 0;
    if (!text || !ParseNumber(*text, value)) return std::nullopt;
    return value;
}

// For an option that also takes a word, such as a first frame of "auto", the result is nullopt
// although the option was given.
std::optional<int32_t> TParsedArgs::WholeNumber(std::string_view option) const
{
    const std::optional<std::string> text = Text(option);
    int32_t value = 0;
    if (!text || !ParseWholeNumber(*text, value)) return std::nullopt;
    return value;
}

// An absent option gives an empty list. The parser's result can be ignored for a FrameList option,
// whose text Fits has already accepted.
std::vector<int32_t> TParsedArgs::FrameList(std::string_view option) const
{
    const std::optional<std::string> text = Text(option);
    std::vector<int32_t> frames;
    if (text) ParseFrameList(*text, frames);
    return frames;
}

void TParsedArgs::Add(std::string option, std::string value)
{
    given_.emplace_back(std::move(option), std::move(value));
}

// Goes through the arguments once, checking each value as it is met, then the exclusive groups,
// then the positional arguments. The first problem found is thrown, so a bad value is reported
// ahead of a missing argument.
TParsedArgs ParseCommandArgs(const TCommandHelp& command, const std::vector<std::string>& args)
{
    TParsedArgs parsed;
    std::vector<int> groupUses;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after "--" is an argument even if it begins with a dash; the + 1 leaves
            // out the "--" itself.
            parsed.arguments.insert(parsed.arguments.end(), args.begin() + long(i) + 1, args.end());
            break;
        }
        // A lone "-" and an empty string count as arguments. The length test also guards arg[0].
        if (arg.size() <= 1 || arg[0] != '-') {
            parsed.arguments.push_back(arg);
            continue;
        }
        const TOptionRow* row = OptionNamed(command, arg);
        if (!row) throw TUsageError{"unknown option '" + arg + "'"};
        std::string value;
        if (row->kind != TValueKind::Switch) {
            if (i + 1 >= args.size()) throw TUsageError{arg + " needs a value"};
            // The next argument is the value whatever it looks like, so "-5" or even "--" is taken
            // here and not seen as an option.
            value = args[++i];
            if (!Fits(row->kind, value)) throw TUsageError{ValueError(*row, value)};
            // A second value would silently win; a group's own message covers its options.
            if (row->group == 0 && parsed.Has(KeyOf(*row)))
                throw TUsageError{arg + " is given twice; give it once"};
        }
        // Switches are recorded too, and group 0 means no group. An option repeated within its
        // group is entered twice and so meets the exclusion error below.
        if (row->group > 0) groupUses.push_back(row->group);
        // Either spelling lands under the same key, which is how a "-o" followed by "--output" is
        // caught as given twice.
        parsed.Add(std::string(KeyOf(*row)), std::move(value));
    }
    for (std::size_t a = 0; a < groupUses.size(); ++a)
        for (std::size_t b = a + 1; b < groupUses.size(); ++b)
            if (groupUses[a] == groupUses[b])
                throw TUsageError{GroupNames(command, groupUses[a]) + " exclude each other"};
    CheckArguments(command, parsed.arguments);
    return parsed;
}

// Turns each outcome into an exit code: the work's own result, 0 after help, 2 for a usage error,
// which also prints the usage, and 1 for other failures. name must be a command FindBatchCommand
// knows, since its result is dereferenced at once.
int RunBatchCommand(const char* name, const std::vector<std::string>& args,
                    const std::function<int(const TParsedArgs&)>& work)
{
    const TCommandHelp& help = *FindBatchCommand(name);
    // Help is looked for before parsing, so it is printed even when other arguments are wrong, and
    // also where "--help" stands as an option's value. After "--" it is an ordinary argument.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            PrintCommandHelp(std::cout, help);
            return 0;
        }
    }
    try {
        // Parsing happens inside the try, so its usage errors and those thrown by the work end in
        // the same handler.
        return work(ParseCommandArgs(help, args));
    } catch (const TUsageError& e) {
        std::cerr << "tarvo-batch " << name << ": " << e.message << "\n";
        PrintCommandUsage(std::cerr, help);
        return 2;
    } catch (const std::bad_alloc&) {
        // Where the work knew its file it said so (OutOfMemoryError); this is the rest.
        std::cerr << "tarvo-batch: " << name << ": out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::string_view text = e.what();
        while (text.ends_with('\n')) // some messages carry the line end of a diagnostic line
            text.remove_suffix(1);
        // A failure without a text prints nothing but still returns 1.
        if (!text.empty()) std::cerr << "tarvo-batch: " << text << "\n";
        return 1;
    }
}
