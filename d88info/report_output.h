// Where the report printers put their text: kept whole, for callers that
// want the report as a string, or handed to a stream a piece at a time, so
// that a long report never sits whole in memory. Nothing is written after a
// write failed. The stream's form says how names may read in it.
#ifndef D88CUT_D88INFO_REPORT_OUTPUT_H
#define D88CUT_D88INFO_REPORT_OUTPUT_H

#include <cstdio>
#include <string>

#include "cli/console.h"
#include "cli/display_text.h"

class ReportOutput {
public:
    // Keeps the whole text.
    ReportOutput() = default;
    // Writes the text to stream as it piles up, in form.
    explicit ReportOutput(std::FILE* destination, MessageForm form = MessageForm::ShiftJis)
        : stream(destination), streamForm(form)
    {
    }

    // How paths and names read in the text report: as text only where the
    // stream takes UTF-8 or characters.
    TextForm textForm() const { return ::textForm(streamForm); }

    // The text not yet written; printers append to it.
    std::string& text() { return pending; }
    // A printer's mark between two listings: the text so far goes to the
    // stream once there is enough of it.
    void pieceDone();
    // Writes the rest and flushes the stream; false when any write failed.
    bool finish();

private:
    void write();

    std::string pending;
    std::FILE* stream = nullptr;
    MessageForm streamForm = MessageForm::ShiftJis;
    bool failed = false;
};

#endif
