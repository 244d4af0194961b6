// Reading both tools' command lines: one scan that knows the forms an option
// may take (-dDIR, -d DIR, --directory=DIR, --directory DIR), then each
// tool's own rules over what it found, in the order given.
#include "cli/command_line.h"

#include <cctype>

#ifndef D88CUT_VERSION
#error "the build defines D88CUT_VERSION as the project's version"
#endif

namespace {

// Windows programs answer /? as others answer --help.
#ifdef _WIN32
constexpr bool kSlashQuestionIsHelp = true;
#else
// When this is false, scan sees "/?" as a file name, because it does not start with '-'.
constexpr bool kSlashQuestionIsHelp = false;
#endif

enum class OptionId { Help, Version, Directory, Encoding, Json, Svg };

// A short name is always two characters, "-" and one letter, because scan compares only the first
// two characters of a short option word against it.
struct OptionRule {
    OptionId id;
    const char* shortName;  // "-d", or null
    const char* longName;   // "--directory"
    bool takesValue;
};

const OptionRule kCutOptions[] = {
    {OptionId::Help, "-h", "--help", false},
    {OptionId::Version, nullptr, "--version", false},
    {OptionId::Directory, "-d", "--directory", true},
    {OptionId::Encoding, nullptr, "--encoding", true},
};

// None of d88info's options takes a value, so any glued short word such as "-hx" is reported as
// unknown.
const OptionRule kInfoOptions[] = {
    {OptionId::Help, "-h", "--help", false},
    {OptionId::Version, nullptr, "--version", false},
    {OptionId::Json, nullptr, "--json", false},
    {OptionId::Svg, nullptr, "--svg", false},
};

// One option as given, or the fault the scan found in its place.
struct GivenOption {
    // The default id matters only on faulted entries, and firstHelpOrVersion skips those, so a
    // fault is never taken for help.
    OptionId id = OptionId::Help;
    std::string spelled;  // as typed, without its value: "-d", "--directory"
    std::string value;
    CommandError fault;
};

struct Scan {
    std::vector<GivenOption> options;  // in command-line order
    std::vector<std::string> files;
};

CommandError faultOf(CommandFault fault, const std::string& option, const std::string& value = "")
{
    CommandError error;
    error.fault = fault;
    error.option = option;
    error.value = value;
    return error;
}

// isLong picks which column is compared; a null short name matches nothing, so "--version" has no
// short form.
template <size_t Count>
const OptionRule* findOption(const OptionRule (&rules)[Count], const std::string& name, bool isLong)
{
    for (const OptionRule& rule : rules) {
        const char* ruleName = isLong ? rule.longName : rule.shortName;
        if (ruleName != nullptr && name == ruleName) {
            return &rule;
        }
    }
    return nullptr;
}

// Word 0 is the program's name and is skipped. After "--", every word is a file, even one that
// starts with '-' or a second "--".
template <size_t Count>
Scan scan(const std::vector<std::string>& words, const OptionRule (&rules)[Count])
{
    Scan found;
    bool optionsEnded = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An empty word is a file, not an option, so "" reaches settleFiles and is counted there.
        if (optionsEnded || word.empty() || (word[0] != '-' && !(kSlashQuestionIsHelp && word == "/?"))) {
            found.files.push_back(word);
            continue;
        }
        GivenOption given;
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // This line is reached only on Windows; elsewhere the check above has already sent "/?" to
        // the files.
        if (word == "/?") {
            given.id = OptionId::Help;
            given.spelled = word;
            found.options.push_back(given);
            continue;
        }
        // A lone "-" is kept as a StandardInput fault instead of becoming a file name.
        if (word == "-") {
            given.fault = faultOf(CommandFault::StandardInput, word);
            found.options.push_back(given);
            continue;
        }
        const bool isLong = word.compare(0, 2, "--") == 0;
        // --name=value, -Xvalue: the value is glued on; otherwise it is the next word.
        const size_t equals = isLong ? word.find('=') : std::string::npos;
        // "--directory=out" is spelled "--directory" and "-dout" is spelled "-d"; the value is
        // split off below.
        given.spelled = isLong ? word.substr(0, equals) : word.substr(0, 2);
        const bool glued = isLong ? equals != std::string::npos : word.size() > 2;
        const OptionRule* rule = findOption(rules, given.spelled, isLong);
        // A short option that takes no value but has text glued on, such as "-hv", is reported
        // whole as unknown, not as TakesNoValue.
        if (rule == nullptr || (!isLong && glued && !rule->takesValue)) {
            given.fault = faultOf(CommandFault::UnknownOption, word);
        } else if (!rule->takesValue && glued) {
            given.fault = faultOf(CommandFault::TakesNoValue, given.spelled, word.substr(equals + 1));
        } else if (rule->takesValue && glued) {
            given.value = isLong ? word.substr(equals + 1) : word.substr(2);
        } else if (rule->takesValue && i + 1 < words.size()) {
            given.value = words[++i];
        } else if (rule->takesValue) {
            given.fault = faultOf(CommandFault::MissingValue, given.spelled);
        }
        // Unknown words keep the default id; their fault keeps that id from being used.
        if (rule != nullptr) {
            given.id = rule->id;
        }
        // rule is never null here, because a null rule always set a fault above. Both
        // "--directory=" and "-d ''" end up as EmptyValue.
        if (given.fault.fault == CommandFault::None && rule->takesValue && given.value.empty()) {
            given.fault = faultOf(CommandFault::EmptyValue, given.spelled);
        }
        found.options.push_back(given);
    }
    return found;
}

// --help or --version, whichever comes first, if either is given.
bool firstHelpOrVersion(const Scan& found, CommandAction& action)
{
    // Faulted entries are passed over, so in "--bogus --help" the help wins over the earlier
    // fault, and in "--version --help" the version is shown.
    for (const GivenOption& given : found.options) {
        if (given.fault.fault == CommandFault::None && (given.id == OptionId::Help || given.id == OptionId::Version)) {
            action = given.id == OptionId::Help ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return true;
        }
    }
    return false;
}

// Only text is lowered, so word must be lowercase. "UTF-8" matches "utf-8"; "utf-88" fails on the
// length check after the loop.
bool sameWithoutCase(const std::string& text, const char* word)
{
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != word[i]) {
            return false;
        }
    }
    return i == text.size();
}

// On false, encoding is left as it was and the caller reports the name.
bool readEncoding(const std::string& name, OutputEncoding& encoding)
{
    for (const char* utf8 : {"utf-8", "utf8"}) {
        if (sameWithoutCase(name, utf8)) {
            encoding = OutputEncoding::Utf8;
            return true;
        }
    }
    for (const char* shiftJis : {"shift-jis", "shift_jis", "sjis", "cp932"}) {
        if (sameWithoutCase(name, shiftJis)) {
            encoding = OutputEncoding::ShiftJis;
            return true;
        }
    }
    return false;
}

// A fault wins over the file count, so a bad option with no file shows the fault, not the usage. A
// path is set only when the action is Run.
template <typename Options>
void settleFiles(Options& options, const Scan& found)
{
    if (options.error.fault != CommandFault::None) {
        options.action = CommandAction::ShowFault;
    } else if (found.files.size() == 1) {
        options.action = CommandAction::Run;
        options.path = found.files[0];
    } else {
        options.action = CommandAction::ShowUsage;
    }
}

// Each user-typed word is passed through shownProgramName with the caller's form, then wrapped in
// single quotes.
std::string quotedWord(const std::string& word, TextForm form)
{
    return "'" + shownProgramName(word, form) + "'";
}

// The line builds by joining adjacent string literals, so D88CUT_VERSION must expand to a string
// literal.
std::string versionText(const char* tool)
{
    return std::string(tool) + " " D88CUT_VERSION "\n"
           "Copyright (C) 2026 the d88cut developers\n"
           "License MIT <https://opensource.org/licenses/MIT>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace

std::string commandFaultWords(const CommandError& error, TextForm form)
{
    const std::string option = quotedWord(error.option, form);
    switch (error.fault) {
    case CommandFault::None:
        break;
    case CommandFault::UnknownOption:
        return "unknown option " + option;
    // Every option except --encoding is worded as needing a directory. This fits d88cut, where
    // those two are the only options with values; d88info has none, so it never gets here.
    case CommandFault::MissingValue:
        return "option " + option + " needs " +
               (error.option == "--encoding" ? "an encoding, utf-8 or shift-jis" : "a directory");
    case CommandFault::EmptyValue:
        return "option " + option + " is given an empty " +
               (error.option == "--encoding" ? "encoding" : "directory name");
    case CommandFault::Repeated:
        return "option " + option + " is given more than once";
    case CommandFault::TakesNoValue:
        return "option " + option + " takes no value";
    case CommandFault::Conflict:
        return "options " + quotedWord(error.other, form) + " and " + option + " cannot be used together";
    case CommandFault::UnknownEncoding:
        return "unknown encoding " + quotedWord(error.value, form) + " (utf-8 or shift-jis)";
    case CommandFault::StandardInput:
        return "standard input ('-') cannot be read; give the file's name";
    }
    return "";
}

// The loop stops at the first fault, so options after it are never checked. settleFiles then turns
// that fault into ShowFault whatever files were given.
CutOptions parseCutCommandLine(const std::vector<std::string>& words)
{
    CutOptions options;
    const Scan found = scan(words, kCutOptions);
    if (firstHelpOrVersion(found, options.action)) {
        return options;
    }
    bool encodingGiven = false;
    for (const GivenOption& given : found.options) {
        CommandError fault = given.fault;
        if (fault.fault != CommandFault::None) {
            // As scanned.
        } else if (given.id == OptionId::Directory) {
            // A second -d is Repeated even when it names the same directory. Its value is still
            // stored, but the loop breaks right after.
            if (options.directoryGiven) {
                fault = faultOf(CommandFault::Repeated, given.spelled);
            }
            options.directory = given.value;
            options.directoryGiven = true;
        } else if (given.id == OptionId::Encoding) {
            if (encodingGiven) {
                fault = faultOf(CommandFault::Repeated, given.spelled);
            } else if (!readEncoding(given.value, options.encoding)) {
                fault = faultOf(CommandFault::UnknownEncoding, given.spelled, given.value);
            }
            encodingGiven = true;
        }
        if (fault.fault != CommandFault::None) {
            options.error = fault;
            break;
        }
    }
    settleFiles(options, found);
    return options;
}

InfoOptions parseInfoCommandLine(const std::vector<std::string>& words)
{
    InfoOptions options;
    const Scan found = scan(words, kInfoOptions);
    if (firstHelpOrVersion(found, options.action)) {
        return options;
    }
    std::string formGiven;  // the first of --json and --svg, as typed
    for (const GivenOption& given : found.options) {
        CommandError fault = given.fault;
        if (fault.fault == CommandFault::None && (given.id == OptionId::Json || given.id == OptionId::Svg)) {
            // Typing the same form twice is Repeated. Typing the other one gives Conflict, with
            // other set to the first as typed: "--json --svg" yields option "--svg", other
            // "--json".
            if (given.spelled == formGiven) {
                fault = faultOf(CommandFault::Repeated, given.spelled);
            } else if (!formGiven.empty()) {
                fault = faultOf(CommandFault::Conflict, given.spelled);
                fault.other = formGiven;
            }
            formGiven = given.spelled;
            // The flags are only ever set, never cleared. A conflict stops the loop straight away,
            // so at most one of them is set when options.error is None.
            options.json = options.json || given.id == OptionId::Json;
            options.svg = options.svg || given.id == OptionId::Svg;
        }
        if (fault.fault != CommandFault::None) {
            options.error = fault;
            break;
        }
    }
    settleFiles(options, found);
    return options;
}

std::string cutVersionText()
{
    return versionText("d88cut");
}

std::string infoVersionText()
{
    return versionText("d88info");
}
