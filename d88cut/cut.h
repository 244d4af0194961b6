// Cutting the catalogue files of the recognised disks out of a D88 file: one
// loop for the command line and the page alike, which writes through a file
// sink and tells what happens through a message sink. Within one run a file
// is replaced only by a copy that delivers at least as many bytes.
#ifndef D88CUT_D88CUT_CUT_H
#define D88CUT_D88CUT_CUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "d88/d88_reader.h"
#include "d88cut/output_file.h"
#include "disks/disk_kinds.h"

// What the cut tells its message sink. Each catalogue file of a recognised
// image ends in exactly one of FirstSectorUnread, EarlierCopyKept, or
// Cutting followed, when it fails, by IsInput or WriteFailed.
enum class CutEvent {
    Recognised,         // the image is a known disk
    Cutting,            // the file is being written (zeros after delivered when short)
    TrackTooLong,       // warning: the run met a track whose search stops at its record limit
    FirstSectorUnread,  // warning: not one sector of the run could be read, and no earlier copy; not written
    ShortRun,           // warning: the run stopped early; the rest of the file is zeros
    EarlierCopyKept,    // warning: an earlier image of this run delivered more; its copy stays
    IsInput,            // error: the name refers to the file being read; not written
    WriteFailed,        // error: the file could not be written
};

// "recognised", "cutting", "track-too-long", "first-sector-unread", "short",
// "earlier-copy-kept", "is-input", "write-failed".
const char* cutEventName(CutEvent event);

struct CutMessage {
    CutEvent event = CutEvent::Recognised;
    int32_t image = 0;                   // its index in the file
    const DiskKind* kind = nullptr;      // the image's disk
    const CatalogueFile* file = nullptr; // null for Recognised
    int32_t delivered = 0;               // bytes the file's run delivered
    int32_t track = 0;                   // TrackTooLong: the track
    int32_t keptImage = 0;               // EarlierCopyKept: the image whose copy stays,
    int32_t keptDelivered = 0;           // and the bytes its run delivered
    std::string reason;                  // WriteFailed: the system's words
};

// What d88cut prints for a message, without the newline: the English line,
// or for Recognised the Japanese one in UTF-8.
std::string cutMessageLine(const CutMessage& message);
// The message d88cut prints when it recognises a disk of this identity.
JapaneseMessage recognitionMessage(DiskIdentity identity);
// Prints message as d88cut does: progress to out, the Japanese line in
// outForm; warnings and errors to err.
void printCutMessage(const CutMessage& message, std::FILE* out, MessageForm outForm, std::FILE* err);

// Writes one file; the bytes are the file's whole content.
using FileSink = std::function<OutputResult(const char* name, const uint8_t* bytes, size_t length)>;
using MessageSink = std::function<void(const CutMessage& message)>;

struct CutSummary {
    bool anyRecognised = false;  // some image was Disk A or Disk B
    bool anyFailed = false;      // some file could not be written, or would have replaced the input
    bool readFailed = false;     // the file could not be read; the cut stopped there
};

// Recognises every image of reader in file order and cuts each recognised
// disk's catalogue. A run that stops early is written with zeros in place of
// the bytes it could not read. A file this call already wrote is replaced by
// a later image's copy only when that copy delivers at least as many bytes.
CutSummary cutCatalogues(D88Reader& reader, const FileSink& files, const MessageSink& messages);

// The files of a cut kept in memory, in the order first written: writing a
// name again replaces its bytes in place, as writing it into a directory
// replaces the file.
struct MemoryFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

class MemoryFiles {
public:
    OutputResult write(const char* name, const uint8_t* bytes, size_t length);
    const std::vector<MemoryFile>& files() const { return kept; }

private:
    std::vector<MemoryFile> kept;
};

// The whole command: the D88 file, and -d DIR or --directory=DIR for where
// the files go. Returns the exit status.
// Japanese messages go out in the forms given (Shift-JIS by default).
int runD88Cut(int argc, char* argv[], const MessageForms& forms = MessageForms());

#endif
