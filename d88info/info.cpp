// The d88info command: the command line read, the file opened, the report
// built and printed. Every path it echoes is shown as the stream it goes to
// can show it safely.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/display_text.h"
#include "d88/input_file.h"
#include "d88info/disk_report.h"
#include "d88info/info.h"
#include "d88info/report_printers.h"

namespace {

// The usage line opens the help, every command-line fault message, and the bare reply given when
// no file is named.
const char kInfoUsage[] = "Usage: d88info [--json | --svg] FILE\n";
const char kInfoSummary[] =
    "Shows, without writing anything, what d88cut will find in a D88 file: each\n"
    "image, why a disk is or is not recognised, and why a file would come out\n"
    "short or not at all.\n"
    "\n"
    "  --json      print the same facts as one JSON document\n"
    "  --svg       draw them as a map: one SVG document\n"
    "  -h, --help  print this help and exit (/? too on Windows)\n"
    "  --version   print the version and exit\n"
    "  --          end the options: a file named -x is given as -- -x or ./-x\n";

const char kCannotWrite[] = "d88info: cannot write to standard output\n";

// Succeeds only when the text was written and the flush worked, so an error that shows only at
// flush still gives status 1.
bool writeAll(const MessageForms& forms, const std::string& text)
{
    if (!writeText(stdout, forms.out, text) || std::fflush(stdout) != 0) {
        std::fputs(kCannotWrite, stderr);
        return false;
    }
    return true;
}

// Everything but a report: the help, the version, or a wrong command line.
int answerCommandLine(const InfoOptions& options, const MessageForms& forms)
{
    // Help and version exit with 0 only if they reach standard output. ShowUsage, and Run if it
    // ever got here, fall through to the bare usage line with status 1.
    switch (options.action) {
    case CommandAction::ShowHelp:
        return writeAll(forms, std::string(kInfoUsage) + kInfoSummary) ? 0 : 1;
    case CommandAction::ShowVersion:
        return writeAll(forms, infoVersionText()) ? 0 : 1;
    case CommandAction::ShowFault:
        // The fault goes to standard error and the status is 1 whether or not that write succeeds.
        writeText(stderr, forms.err,
                  std::string(kInfoUsage) + "d88info: " + commandFaultWords(options.error, textForm(forms.err)) +
                      "; see 'd88info --help'\n");
        return 1;
    case CommandAction::ShowUsage:
    case CommandAction::Run:
        break;
    }
    writeText(stderr, forms.err, kInfoUsage);
    return 1;
}

}  // namespace

int runD88Info(int argc, char* argv[], const MessageForms& forms)
{
    const InfoOptions options = parseInfoCommandLine(commandLineWords(argc, argv));
    if (options.action != CommandAction::Run) {
        return answerCommandLine(options, forms);
    }
    // Formed in standard error's text form because the path is echoed only in error messages.
    const std::string shownInput = shownPath(options.path, textForm(forms.err));
    InputFile input;
    int openError = 0;
    // openError carries the system's error number, which openFailureReason turns into words
    // alongside the kind of failure.
    const OpenFailure failure = input.open(pathFromWord(options.path), openError);
    if (failure != OpenFailure::None) {
        writeText(stderr, forms.err,
                  "d88info: cannot open or read " + shownInput + ": " + openFailureReason(failure, openError) + "\n");
        return 1;
    }
#ifdef SIGXFSZ
    // A file-size limit on standard output must fail the write, which is
    // reported, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // input is moved into the source and is not touched again.
    ByteSource source(std::move(input));
    D88Reader reader(source);
    // The raw path word goes into the report, and each printer decides how to show it.
    const FileReport report = buildFileReport(reader, options.path, source.size());
    // After a read failure nothing reaches standard output: the report is dropped whole.
    if (report.readFailed) {
        writeText(stderr, forms.err,
                  "d88info: " + shownInput + ": read error: " + std::strerror(report.readError) + "\n");
        return 1;
    }
    // The chosen printer's text goes to standard output a piece at a time, in its stream form.
    ReportOutput output(stdout, forms.out);
    if (options.svg) {
        printSvg(report, output);
    } else if (options.json) {
        printJson(report, output);
    } else {
        printText(report, output);
    }
    // Writes what is left and flushes. Any earlier failed write also makes this false.
    if (!output.finish()) {
        std::fputs(kCannotWrite, stderr);
        return 1;
    }
    return 0;
}
