// The cut loop every front end shares, the words d88cut prints for each of
// its messages, and the memory sink. The loop never prints: all it says goes
// to the message sink, so that the page and the command line see the same.
#include "d88cut/cut.h"

#include <cstring>
#include <map>

#include "cli/text_format.h"

namespace {

// A file this run wrote: which image's copy, and how much of it the run delivered.
struct WrittenCopy {
    // The image whose copy of the file was written last.
    int32_t image;
    // Bytes of the file that image's run delivered; a later image's copy is compared against this
    // count.
    int32_t delivered;
};

// Fills the fields that every message about one catalogue file shares; track, reason and the
// kept-copy fields are left for the caller to set.
CutMessage messageAbout(CutEvent event, int32_t image, const DiskKind& kind, const CatalogueFile& file,
                        int32_t delivered)
{
    CutMessage message;
    message.event = event;
    message.image = image;
    message.kind = &kind;
    message.file = &file;
    message.delivered = delivered;
    return message;
}

}  // namespace

// One short name per event; a value outside the enum gives "unknown".
const char* cutEventName(CutEvent event)
{
    switch (event) {
    case CutEvent::Recognised:
        return "recognised";
    case CutEvent::Cutting:
        return "cutting";
    case CutEvent::TrackTooLong:
        return "track-too-long";
    case CutEvent::FirstSectorUnread:
        return "first-sector-unread";
    case CutEvent::ShortRun:
        return "short";
    case CutEvent::EarlierCopyKept:
        return "earlier-copy-kept";
    case CutEvent::IsInput:
        return "is-input";
    case CutEvent::WriteFailed:
        return "write-failed";
    }
    return "unknown";
}

// Each disk identity has its own recognition message; a value outside the enum falls back to
// DiskA's.
JapaneseMessage recognitionMessage(DiskIdentity identity)
{
    // A new kind is a compiler warning here until it has its message.
    switch (identity) {
    case DiskIdentity::DiskA:
        return JapaneseMessage::DiskARecognised;
    case DiskIdentity::DiskB:
        return JapaneseMessage::DiskBRecognised;
    }
    return JapaneseMessage::DiskARecognised;
}

std::string cutMessageLine(const CutMessage& message)
{
    // A message with no file, such as Recognised, uses an empty name and a length of 0.
    const char* name = message.file != nullptr ? message.file->name : "";
    const int32_t length = message.file != nullptr ? message.file->length : 0;
    switch (message.event) {
    case CutEvent::Recognised: {
        std::string line = japaneseText(recognitionMessage(message.kind->identity)).utf8;
        // pop_back drops the last byte of the Japanese text; printCutMessage prints Recognised
        // through writeJapanese instead, so this line serves the other sinks.
        line.pop_back();
        return line;
    }
    case CutEvent::Cutting:
        return formatted("cutting ... %s", name);
    case CutEvent::TrackTooLong:
        return formatted("d88cut: warning: %s: track %d has more than %d records, and the rest is not followed", name,
                         message.track, kMostRecordsPerTrack);
    case CutEvent::FirstSectorUnread:
        return formatted("d88cut: warning: %s: its first sector cannot be read; not written", name);
    case CutEvent::ShortRun:
        return formatted("d88cut: warning: %s: read %d of %d bytes; the rest is zeros", name, message.delivered, length);
    case CutEvent::EarlierCopyKept:
        return formatted("d88cut: warning: %s: image %d delivers %d of %d bytes, image %d delivered %d; the copy from "
                         "image %d is kept",
                         name, message.image, message.delivered, length, message.keptImage, message.keptDelivered,
                         message.keptImage);
    case CutEvent::IsInput:
        return formatted("d88cut: %s is the disk image being read; not overwritten", name);
    case CutEvent::WriteFailed:
        return formatted("d88cut: cannot write %s: %s", name, message.reason.c_str());
    }
    return "";
}

void printCutMessage(const CutMessage& message, std::FILE* out, MessageForm outForm, std::FILE* err)
{
    // Recognition goes to out in the form the caller chose; Cutting lines go to out, and every
    // warning and error goes to err.
    if (message.event == CutEvent::Recognised) {
        writeJapanese(out, outForm, recognitionMessage(message.kind->identity));
        return;
    }
    const std::string line = cutMessageLine(message) + "\n";
    std::fputs(line.c_str(), message.event == CutEvent::Cutting ? out : err);
}

CutSummary cutCatalogues(D88Reader& reader, const FileSink& files, const MessageSink& messages)
{
    CutSummary summary;
    std::vector<uint8_t> buffer;
    // Reserving the longest file once means the resize for each file never reallocates.
    buffer.reserve(static_cast<size_t>(longestCatalogueFile()));
    std::map<std::string, WrittenCopy> written;
    // No further image is tried once any read of the file has failed.
    for (int32_t i = 0; i < reader.imageCount() && !reader.readFailed(); ++i) {
        const ImageHeader& image = reader.image(i);
        const Recognition recognition = recogniseImage(reader, image);
        if (recognition.kind == nullptr) {
            continue;
        }
        const DiskKind& kind = *recognition.kind;
        summary.anyRecognised = true;
        CutMessage recognised;
        recognised.image = i;
        recognised.kind = &kind;
        messages(recognised);
        for (int32_t f = 0; f < kind.fileCount; ++f) {
            const CatalogueFile& file = kind.files[f];
            // After the resize the buffer may still hold bytes of the previous file; the memset
            // below clears whatever the run does not overwrite.
            buffer.resize(static_cast<size_t>(file.length));
            const RunResult run = reader.readRun(image, file.start, kCatalogueSectorRange, buffer.data(), file.length);
            if (run.stop.status == LookupStatus::ReadError) {
                // Nothing is made of bytes a read error cut short.
                break;
            }
            // A track that is too long only warns; the file is still written with what arrived and
            // zeros after it.
            if (run.stop.status == LookupStatus::TrackTooLong) {
                CutMessage tooLong = messageAbout(CutEvent::TrackTooLong, i, kind, file, run.delivered);
                tooLong.track = run.stoppedAt.track;
                messages(tooLong);
            }
            const auto earlier = written.find(file.name);
            // A file with nothing delivered is skipped only when no earlier image wrote it;
            // otherwise the earlier copy, which always delivered more than 0, is kept by the test
            // below.
            if (run.delivered == 0 && earlier == written.end()) {
                messages(messageAbout(CutEvent::FirstSectorUnread, i, kind, file, 0));
                continue;
            }
            // Equal counts let the later image overwrite: with 4096 bytes delivered earlier, a
            // later 4096 writes again, while a later 2048 keeps the earlier copy.
            if (earlier != written.end() && earlier->second.delivered > run.delivered) {
                // A damaged copy of a disk later in the file must not undo a good one.
                CutMessage kept = messageAbout(CutEvent::EarlierCopyKept, i, kind, file, run.delivered);
                kept.keptImage = earlier->second.image;
                kept.keptDelivered = earlier->second.delivered;
                messages(kept);
                continue;
            }
            messages(messageAbout(CutEvent::Cutting, i, kind, file, run.delivered));
            if (run.delivered < file.length) {
                // Never let bytes of an earlier file or of a piece cut short
                // stand in for sectors that are missing here.
                std::memset(buffer.data() + run.delivered, 0, static_cast<size_t>(file.length - run.delivered));
                messages(messageAbout(CutEvent::ShortRun, i, kind, file, run.delivered));
            }
            // The whole file length is always written, delivered bytes first and zeros after them.
            const OutputResult result = files(file.name, buffer.data(), buffer.size());
            if (result.outcome == OutputOutcome::Written) {
                // Only a successful write is recorded, so after a failed write the earlier copy,
                // if any, still sets the bar for later images.
                written[file.name] = WrittenCopy{i, run.delivered};
                continue;
            }
            summary.anyFailed = true;
            CutMessage failed = messageAbout(
                result.outcome == OutputOutcome::IsInput ? CutEvent::IsInput : CutEvent::WriteFailed, i, kind, file,
                run.delivered);
            failed.reason = result.reason;
            messages(failed);
        }
    }
    // Taken after the loop, so a read error that stopped any image's run is reported.
    summary.readFailed = reader.readFailed();
    return summary;
}

OutputResult MemoryFiles::write(const char* name, const uint8_t* bytes, size_t length)
{
    MemoryFile* file = nullptr;
    // The last kept file with this name is the one overwritten; a new name is appended, and every
    // write reports Written.
    for (MemoryFile& candidate : kept) {
        file = candidate.name == name ? &candidate : file;
    }
    if (file == nullptr) {
        kept.push_back(MemoryFile{name, {}});
        file = &kept.back();
    }
    file->bytes.assign(bytes, bytes + length);
    return OutputResult{OutputOutcome::Written, ""};
}
