// The command lines of d88cut and d88info read into plain structs: the
// options each takes, "--" ending them, and the one file; a wrong line is
// told apart from a wrong number of files, and named. Nothing is printed here.
#ifndef D88CUT_CLI_COMMAND_LINE_H
#define D88CUT_CLI_COMMAND_LINE_H

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/display_text.h"

enum class CommandAction {
    Run,          // path names the file
    ShowHelp,
    ShowVersion,
    ShowUsage,    // no file, or more than one
    ShowFault,    // anything else wrong: fault says what
};

enum class CommandFault {
    None,
    UnknownOption,    // option: the word
    MissingValue,     // option: the option at the end of the line
    EmptyValue,       // option: the option given ""
    Repeated,         // option: the second one
    TakesNoValue,     // option: the option, value: what followed its '='
    Conflict,         // option and other: two options that exclude each other
    UnknownEncoding,  // value: the encoding named
    StandardInput,    // "-", which would mean standard input
};

struct CommandError {
    CommandFault fault = CommandFault::None;
    std::string option;
    std::string other;
    std::string value;
};

// The fault in words, for "TOOL: WORDS; see 'TOOL --help'": the words the
// user typed are quoted in form.
std::string commandFaultWords(const CommandError& error, TextForm form);

struct CutOptions {
    CommandAction action = CommandAction::ShowUsage;
    CommandError error;
    std::string path;
    std::string directory;   // -d DIR: where the files go, made if missing
    bool directoryGiven = false;
    OutputEncoding encoding = OutputEncoding::Probed;
};

struct InfoOptions {
    CommandAction action = CommandAction::ShowUsage;
    CommandError error;
    std::string path;
    bool json = false;
    bool svg = false;
};

// words are the whole command line, the program's name first. The first of
// -h, --help (and /? on Windows) or --version wins over everything else on
// the line; then the first fault; then exactly one file must be given. An
// argument that starts with "-" is an option until "--".
CutOptions parseCutCommandLine(const std::vector<std::string>& words);
InfoOptions parseInfoCommandLine(const std::vector<std::string>& words);

// The GNU form: "NAME VERSION", the copyright and the licence.
std::string cutVersionText();
std::string infoVersionText();

#endif
