// Judges image headers by their fields and the file's length alone; every
// field is untrusted and worked in 64 bits.
#include "d88info/header_check.h"

#include <cstring>

#include "cli/text_format.h"

namespace {

// Pairs each problem kind with its short name; headerProblemName scans these rows in order and
// gives "unknown" for a kind that has no row.
struct ProblemNameRow {
    HeaderProblemKind kind;
    const char* name;
};

constexpr ProblemNameRow kProblemNames[] = {
    {HeaderProblemKind::FileBelowHeader, "file-below-header"},
    {HeaderProblemKind::DiskSizeBelowHeader, "disk-size-below-header"},
    {HeaderProblemKind::DiskSizeBeyondFile, "disk-size-beyond-file"},
    {HeaderProblemKind::TrackOffsetsMisplaced, "track-offsets-misplaced"},
    {HeaderProblemKind::NoTrackInFile, "no-track-in-file"},
    {HeaderProblemKind::UnknownMedia, "unknown-media"},
    {HeaderProblemKind::NameNotText, "name-not-text"},
};

struct MediaNameRow {
    int32_t media;
    const char* name;
};

// The media bytes with a name; mediaName returns kUnknownMedia for any other byte.
constexpr MediaNameRow kMediaNames[] = {
    {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"},
};
// checkHeader spots an unlisted media byte by comparing mediaName's answer with this text, so no
// row above may carry the same name.
constexpr char kUnknownMedia[] = "unknown";

// A linear scan: true as soon as one problem of kind is present, false for an empty list.
bool has(const std::vector<HeaderProblem>& problems, HeaderProblemKind kind)
{
    for (const HeaderProblem& problem : problems) {
        if (problem.kind == kind) {
            return true;
        }
    }
    return false;
}

// Disk names are text in any encoding, Shift JIS among them: only the
// control bytes are out of place.
bool nameIsText(const std::string& name)
{
    // An empty name passes. Bytes from 0x80 up pass too, so the lead and trail bytes of multibyte
    // encodings never count against it.
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// Whether a track of header starts after the header and before the file ends.
bool anyTrackInFile(const ImageHeader& header, uint64_t fileSize)
{
    // Track offsets count from the image's start, so this is the room an image has before the file
    // ends. For example, a 1000-byte file and an image at 300 leave 700, and only offsets below
    // 700 qualify. An image past the file's end makes left negative, and then no offset does.
    const int64_t left = static_cast<int64_t>(fileSize) - header.offset;
    for (const int32_t trackOffset : header.trackOffsets) {
        if (trackOffset >= kImageHeaderSize && trackOffset < left) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* headerProblemName(HeaderProblemKind kind)
{
    for (const ProblemNameRow& row : kProblemNames) {
        if (row.kind == kind) {
            return row.name;
        }
    }
    return "unknown";
}

const char* mediaName(int32_t media)
{
    for (const MediaNameRow& row : kMediaNames) {
        if (row.media == media) {
            return row.name;
        }
    }
    return kUnknownMedia;
}

std::vector<HeaderProblem> checkHeader(const ImageHeader& header, uint64_t fileSize)
{
    std::vector<HeaderProblem> problems;
    const auto add = [&problems](HeaderProblemKind kind, std::string reason) {
        problems.push_back(HeaderProblem{kind, std::move(reason)});
    };
    // Worked in 64 bits. A disk size counts as beyond the file only past twice what is left: with
    // 1000 bytes left, 1800 passes and 2500 is flagged.
    const int64_t left = static_cast<int64_t>(fileSize) - header.offset;
    const int64_t diskSize = header.diskSize;
    // When the disk size is unusable, the past-the-end test below is skipped. Otherwise every
    // track would also be flagged for the same wrong field.
    const bool sizeUsable = diskSize >= kImageHeaderSize;
    if (!sizeUsable) {
        add(HeaderProblemKind::DiskSizeBelowHeader,
            formatted("its disk size %lld is smaller than the %d-byte header", static_cast<long long>(diskSize),
                      kImageHeaderSize));
    } else if (diskSize > 2 * left) {
        add(HeaderProblemKind::DiskSizeBeyondFile,
            formatted("its disk size %lld is more than twice the %lld bytes left in the input file",
                      static_cast<long long>(diskSize), static_cast<long long>(left)));
    }
    int32_t setTracks = 0;
    int32_t misplaced = 0;
    int32_t firstMisplaced = -1;
    for (int32_t track = 0; track < kTrackSlots; ++track) {
        const int64_t trackOffset = header.trackOffsets[track];
        // A zero offset marks an unused slot. It is neither counted nor checked.
        if (trackOffset == 0) {
            continue;
        }
        ++setTracks;
        if (trackOffset < kImageHeaderSize || (sizeUsable && trackOffset > diskSize)) {
            ++misplaced;
            // Keeps the lowest misplaced track, which the message names together with its offset.
            firstMisplaced = firstMisplaced < 0 ? track : firstMisplaced;
        }
    }
    if (misplaced > 0) {
        add(HeaderProblemKind::TrackOffsetsMisplaced,
            formatted("%d track %s into the header or past the disk's end (track %d at %d)", misplaced,
                      misplaced == 1 ? "offset points" : "offsets point", firstMisplaced,
                      header.trackOffsets[firstMisplaced]));
    }
    // An image with no offset set at all is not given this problem.
    if (setTracks > 0 && !anyTrackInFile(header, fileSize)) {
        add(HeaderProblemKind::NoTrackInFile,
            formatted("none of its %d track offsets starts after the header inside the input file", setTracks));
    }
    if (std::strcmp(mediaName(header.media), kUnknownMedia) == 0) {
        add(HeaderProblemKind::UnknownMedia, formatted("its media byte 0x%02X is none of the known ones", header.media));
    }
    if (!nameIsText(header.name)) {
        add(HeaderProblemKind::NameNotText, "its disk name holds control bytes");
    }
    return problems;
}

int64_t missingBytes(const ImageHeader& header, uint64_t fileSize)
{
    // A disk size below the header, negative ones included, gives no usable end, so nothing is
    // reported missing.
    if (header.diskSize < kImageHeaderSize) {
        return 0;
    }
    // For example, an image at 1000 with disk size 5000 in a 4000-byte file ends at 6000, so 2000
    // bytes are missing.
    const int64_t end = header.offset + header.diskSize;
    const auto size = static_cast<int64_t>(fileSize);
    return end > size ? end - size : 0;
}

std::vector<HeaderProblem> notD88Reasons(const ImageHeader* first, uint64_t fileSize)
{
    // A null pointer means the reader found no image header, which is taken as a file shorter than
    // one.
    if (first == nullptr) {
        return {HeaderProblem{HeaderProblemKind::FileBelowHeader,
                              formatted("the input file holds %llu bytes, fewer than an image header's %d",
                                        static_cast<unsigned long long>(fileSize), kImageHeaderSize)}};
    }
    std::vector<HeaderProblem> problems = checkHeader(*first, fileSize);
    const bool sizeBelowHeader = has(problems, HeaderProblemKind::DiskSizeBelowHeader);
    const bool noTrackInFile = has(problems, HeaderProblemKind::NoTrackInFile);
    // A disk size below the header leads nowhere, but tracks that still lie
    // inside the file can be read: only with none of them is it conclusive.
    if (sizeBelowHeader && !anyTrackInFile(*first, fileSize)) {
        // This also covers a header with no track offset set, since anyTrackInFile is false there
        // as well.
        return problems;
    }
    // Both problems say the file is too short, so together they count as one piece of evidence.
    const bool fileShort = has(problems, HeaderProblemKind::DiskSizeBeyondFile) || noTrackInFile;
    const int independent = (sizeBelowHeader ? 1 : 0) + (fileShort ? 1 : 0) +
                            (has(problems, HeaderProblemKind::TrackOffsetsMisplaced) ? 1 : 0) +
                            (has(problems, HeaderProblemKind::UnknownMedia) ? 1 : 0) +
                            (has(problems, HeaderProblemKind::NameNotText) ? 1 : 0);
    // A single problem alone does not reject the file. buildFileReport still attaches
    // checkHeader's full list to each image it reports.
    if (independent < 2) {
        problems.clear();
    }
    return problems;
}
