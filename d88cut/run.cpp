// The d88cut command: the command line read, the image file opened, every
// image recognised in file order, and each recognised disk's catalogue cut.
// Every path it echoes is shown as the stream it goes to can show it safely.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/display_text.h"
#include "cli/text_format.h"
#include "d88/input_file.h"
#include "d88cut/cut.h"

namespace {

// --- The command line and the streams ------------------------------------

const char kUsageMessage[] = "Usage: %s [d88file]\n";
const char kCutSummary[] =
    "Cuts the files of Disk A and Disk B out of a D88 floppy-disk image into the\n"
    "working directory, or into DIR. d88info FILE shows what will come out, and why.\n"
    "\n"
    "  -d DIR, --directory=DIR  write the files into DIR, made first if it is missing\n"
    "  --encoding=ENCODING      write the Japanese messages, and show paths, in\n"
    "                           utf-8 or shift-jis; by default a UTF-8 terminal gets\n"
    "                           UTF-8, and files and pipes get Shift-JIS\n"
    "  -h, --help               print this help and exit (/? too on Windows)\n"
    "  --version                print the version and exit\n"
    "  --                       end the options: a file named -x is given as -- -x\n"
    "                           or ./-x\n";
const char kCannotWriteOut[] = "d88cut: cannot write to standard output\n";

// The usage line, with the program's name as the stream can show it.
std::string usageLine(const std::string& program, MessageForm form)
{
    return formatted(kUsageMessage, shownProgramName(program, textForm(form)).c_str());
}

// Everything but a run: the help, the version, or a wrong command line.
int answerCommandLine(const CutOptions& options, const std::string& program, const MessageForms& forms)
{
    if (options.action == CommandAction::ShowUsage || options.action == CommandAction::ShowFault) {
        std::string text = usageLine(program, forms.err);
        if (options.action == CommandAction::ShowFault) {
            text += "d88cut: " + commandFaultWords(options.error, textForm(forms.err)) + "; see 'd88cut --help'\n";
        }
        writeText(stderr, forms.err, text);
        return 1;
    }
    const std::string text =
        options.action == CommandAction::ShowHelp ? usageLine(program, forms.out) + kCutSummary : cutVersionText();
    if (!writeText(stdout, forms.out, text) || std::fflush(stdout) != 0) {
        std::fputs(kCannotWriteOut, stderr);
        return 1;
    }
    return 0;
}

// A failed write must be reported, and must not end the process before every
// file is cut: not a reader that left early (d88cut ... | head), not a
// file-size limit.
void keepRunningOnFailedWrites()
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// A message that echoes a path, to standard error.
void sayToStandardError(const MessageForms& forms, const std::string& line)
{
    writeText(stderr, forms.err, line + "\n");
}

// --- The cut ---------------------------------------------------------------

// Every name any disk writes: a run cleans up after them all in one scan.
std::vector<std::string> allCatalogueNames()
{
    std::vector<std::string> names;
    for (int32_t k = 0; k < kDiskKindCount; ++k) {
        for (int32_t f = 0; f < kDiskKinds[k].fileCount; ++f) {
            names.push_back(kDiskKinds[k].files[f].name);
        }
    }
    return names;
}


}  // namespace

int runD88Cut(int argc, char* argv[], const MessageForms& probedForms)
{
    const std::vector<std::string> words = commandLineWords(argc, argv);
    const std::string program = words.empty() ? "d88cut" : words[0];
    const CutOptions options = parseCutCommandLine(words);
    const MessageForms forms = withEncoding(probedForms, options.encoding);
    if (options.action != CommandAction::Run) {
        return answerCommandLine(options, program, forms);
    }
    keepRunningOnFailedWrites();
    const TextForm errText = textForm(forms.err);
    const std::string shownInput = shownPath(options.path, errText);
    InputFile input;
    int openError = 0;
    const OpenFailure failure = input.open(pathFromWord(options.path), openError);
    if (failure != OpenFailure::None) {
        writeJapanese(stderr, forms.err, JapaneseMessage::OpenError);
        sayToStandardError(forms, "d88cut: " + shownInput + ": " + openFailureReason(failure, openError));
        return 1;
    }
    // The file being read, by what it is rather than by a path that may
    // name another file before the run ends.
    const FileIdentity inputIdentity = input.identity();
    OutputDirectory output;
    // Only a directory the user names is made: the working directory is there.
    const std::string directory = options.directoryGiven ? options.directory : ".";
    const OutputResult writable = output.open(pathFromWord(directory), options.directoryGiven);
    if (writable.outcome != OutputOutcome::Written) {
        sayToStandardError(forms, "d88cut: cannot write into " + shownPath(directory, errText) + ": " + writable.reason);
        return 1;
    }
    output.removeDeadTemporaries(allCatalogueNames(), inputIdentity);
    ByteSource source(std::move(input));
    D88Reader reader(source);
    const FileSink files = [&output, &inputIdentity](const char* name, const uint8_t* bytes, size_t length) {
        return output.write(name, bytes, length, inputIdentity);
    };
    const MessageSink messages = [&forms](const CutMessage& message) {
        printCutMessage(message, stdout, forms.out, stderr);
    };
    const CutSummary cut = cutCatalogues(reader, files, messages);
    int status = cut.anyFailed ? 1 : 0;
    if (cut.readFailed) {
        sayToStandardError(forms, "d88cut: " + shownInput + ": read error: " + std::strerror(reader.readErrorNumber()));
        status = 1;
    } else if (!cut.anyRecognised) {
        // Without this, a file of the wrong disks looks exactly like a success.
        sayToStandardError(forms, "d88cut: " + shownInput + ": no Disk A or Disk B found (d88info " + shownInput +
                                      " shows why)");
    }
    // A write that failed on the way (a reader gone, a full disk) leaves the
    // stream's error flag set even when the last flush has nothing to write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs(kCannotWriteOut, stderr);
        status = 1;
    }
    return status;
}
