// Finds the disk images of one D88 file and answers sector lookups in them.
//
// Every value read from the file is untrusted: offsets and lengths are worked
// in 64 bits and checked right before the access they protect, and no read
// writes past the length its caller gave. The reader prints nothing: every
// answer is a status with its bytes.
//
// Worst case. A track's search follows at most kMostRecordsPerTrack records,
// each one 16-byte header read, and the reader keeps the walk of one track
// only. A lookup therefore costs at most one walk of 256 headers, and a run's
// lookups on one track share that walk. A file holds at most kMaxImages
// images of kTrackSlots tracks, so whatever its size and however its tracks
// overlap, all the lookups of one image touch at most 164 walks, and a whole
// report at most 64 x 164 x 256 record headers.
#ifndef D88CUT_D88_D88_READER_H
#define D88CUT_D88_D88_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "d88/byte_source.h"
#include "d88/d88_format.h"

// A real track holds a few dozen sectors at most; a search that meets more
// records than this without an end stops, and the track is too long.
constexpr int32_t kMostRecordsPerTrack = 256;

// Why a lookup delivered what it did. Found is the only complete answer.
enum class LookupStatus {
    Found,
    TrackAbsent,      // the track's table slot is 0, or the index is past the table
    TrackOutside,     // the track's offset is negative or beyond the disk size
    HeaderCutShort,   // the file ends inside the track's sector headers before the search ends
    PastRecordCount,  // a record carries the ID, but a record count ends the search before it
    NoSuchId,         // the search ends and no record carries the ID
    TrackTooLong,     // kMostRecordsPerTrack records, none with the ID, and no record count ended the search
    DataShort,        // the record's data-size field is smaller than the bytes wanted
    DataCutShort,     // the file ends inside the record's data
    SizeCodeUnusable, // the size code gives no sector size, so no run can use it
    ReadError,        // the file could not be read; nothing is delivered any more
};

// One name per status, for reports: "found", "track-absent", ...
const char* lookupStatusName(LookupStatus status);

// An image header as the scan read it.
struct ImageHeader {
    int32_t index;
    int64_t offset;     // in the file
    int32_t diskSize;   // the header's field, untrusted
    uint8_t media;
    std::string name;   // up to the first NUL, at most 16 bytes
    int32_t trackOffsets[kTrackSlots];
};

enum class TrackPresence { Present, Absent, Outside };

// A record of a track as its sector header describes it. Its header offset
// is its identity: two walks that meet the same offset share the record.
struct TrackRecord {
    SectorId id;
    uint16_t recordCount;  // the header's count of records in the track
    uint16_t dataSize;     // the header's count of data bytes that follow it
    uint64_t headerOffset; // in the file
};

// How the search of a track ended.
enum class SearchEnd {
    CountZero,     // the last record's count of 0 ended it before that record
    CountReached,  // the last record's count, at or below its position + 1, ended it after it
    FileEnds,      // the file ended inside the next header
    TooLong,       // kMostRecordsPerTrack records were searched and none ended it
};

// A track's records as its search met them, from its first byte.
struct TrackWalk {
    uint64_t start = 0;                 // file offset of the first record
    std::vector<TrackRecord> records;   // every whole header the search read, in chain order
    int32_t searchable = 0;             // the first records, that lookups search
    SearchEnd end = SearchEnd::FileEnds;
    // Where the record after the last one would start; meaningful unless the
    // file ended first.
    uint64_t nextOffset() const;
};

struct SectorLookup {
    LookupStatus status;
    int32_t delivered;    // bytes written to the caller's buffer
    int32_t dataSize;     // the record's data-size field, when a record carries the ID
    int32_t trackOffset;  // the track table's entry
};

// A run of sectors: how much it delivered and, when it stopped short, where
// and why.
struct RunResult {
    int32_t delivered;        // bytes of the whole pieces read before it stopped
    SectorAddress stoppedAt;  // the sector it stopped at; its start when complete
    int32_t wanted;           // bytes the run needed from that sector; 0 when complete
    SectorLookup stop;        // status Found when the run is complete
};

class D88Reader {
public:
    // Scans source for images: the first starts at offset 0 and each header's
    // disk size leads to the next, up to kMaxImages, while a whole header is
    // there and the next offset stays within 31 bits.
    explicit D88Reader(ByteSource& source);
    D88Reader(const D88Reader&) = delete;
    D88Reader& operator=(const D88Reader&) = delete;

    int32_t imageCount() const { return static_cast<int32_t>(images.size()); }
    // index must be below imageCount().
    const ImageHeader& image(int32_t index) const { return images[static_cast<size_t>(index)]; }
    // True once any read of the file failed; every lookup says ReadError then.
    bool readFailed() const { return source.failed(); }
    int readErrorNumber() const { return source.systemError(); }

    static TrackPresence trackPresence(const ImageHeader& image, int32_t track);
    // The walk of a present track; null when the track is absent or outside
    // the disk. The walk stays valid until the next call of walk, readSector
    // or readRun.
    const TrackWalk* walk(const ImageHeader& image, int32_t track);
    // The records a record count hid from a search: where a count ended it,
    // the chain goes on until a record's count equals the records met so
    // far, kMostRecordsPerTrack of them in all, or the file ends. For a
    // listing, and for telling a sector past the search from one that is not
    // on the track at all.
    std::vector<TrackRecord> recordsPastSearch(const TrackWalk& walk);

    // Reads the data of the first searchable record of at.track whose ID is
    // at.id, at most length bytes, into buffer.
    SectorLookup readSector(const ImageHeader& image, const SectorAddress& at, uint8_t* buffer, int32_t length);
    // Reads length bytes as a run of sectors in ID order from start, moving on
    // to the next track after range.last. Pieces are 128 << N bytes, the last
    // one cut to what is left; a piece that arrives short ends the run and is
    // not counted.
    RunResult readRun(const ImageHeader& image, SectorAddress start, SectorRange range, uint8_t* buffer,
                      int32_t length);

private:
    // The sector header at offset; false when the file holds no whole header there.
    bool readRecordAt(uint64_t offset, TrackRecord& record);

    ByteSource& source;
    std::vector<ImageHeader> images;
    // The latest walk: a run's lookups on one track all use it.
    TrackWalk lastWalk;
    bool haveWalk = false;
};

#endif
