// Hands a printer's text to its stream in pieces of about kPieceSize bytes.
#include "d88info/report_output.h"

namespace {

// Large enough that a write costs little per byte, small enough to stay in
// the cache.
constexpr size_t kPieceSize = 64 * 1024;

}  // namespace

void ReportOutput::write()
{
    if (!failed && !pending.empty() && !writeText(stream, streamForm, pending)) {
        failed = true;
    }
    pending.clear();
}

void ReportOutput::pieceDone()
{
    if (stream != nullptr && pending.size() >= kPieceSize) {
        write();
    }
}

bool ReportOutput::finish()
{
    if (stream == nullptr) {
        return true;
    }
    write();
    return !failed && std::fflush(stream) == 0;
}
