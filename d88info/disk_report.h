// What d88info tells about a D88 file: each image's header, whether it is a
// known disk, the sector records of its tracks, and how many bytes each
// catalogue run delivers and why a run stops short.
//
// Every fact comes from the reader's own answers, the same lookups d88cut
// makes. A record is known by its header offset and listed once: a track
// that reaches records listed before refers to that listing. The listing of
// the whole file has a budget in proportion to the file, so that no input,
// however its tracks overlap, makes a report out of proportion to it.
#ifndef D88CUT_D88INFO_DISK_REPORT_H
#define D88CUT_D88INFO_DISK_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "d88/d88_reader.h"
#include "d88info/header_check.h"
#include "disks/disk_kinds.h"

// A track's listing is its walk and the records a record count hid from the
// search, and the reader stops both at this many.
constexpr int32_t kMaxListedRecords = kMostRecordsPerTrack;

// The listing budget: entries listed in the whole report, where an entry is
// a record listed, or a track shown that lists no record of its own. A real
// file holds at most one record for each 16 bytes (its header), and 16
// images of 2HD hold about 64,000, so real disks always list whole; a file
// whose headers overlap lists no more than its size allows, but a small one
// still gets kLeastListingBudget.
constexpr int32_t kListingBudget = 65536;
constexpr int32_t kLeastListingBudget = 1024;
int32_t listingBudgetFor(uint64_t fileSize);

// What a listing shows of a record: its header without its place in the
// file, so that a long listing stays small.
struct ListedRecord {
    SectorId id;
    uint16_t recordCount;
    uint16_t dataSize;
};

struct SectorReport {
    ListedRecord record;
    bool offPosition;      // its C or H is not the track's cylinder or head
    bool sizeCodeNotOne;   // its N is not the catalogue's 1
    bool dataSizeDiffers;  // its data size is not 128 << N
    bool unreachable;      // a record count at or before it ends every lookup first
    bool marked() const { return offPosition || sizeCodeNotOne || dataSizeDiffers || unreachable; }
};

enum class TrackState {
    Listed,
    OffsetOutside,  // the offset is negative or beyond the disk size: lookups treat the track as absent
    NoHeader,       // not even a whole first sector header can be read there
    SameAsEarlier,  // its first record was listed already, for an earlier track
};

// Where a record was listed first: the track, and the record's place in
// that track's listing (0 for its first record).
struct ListingPlace {
    int32_t image;
    int32_t track;
    int32_t record;
};

constexpr ListingPlace kNowhere{-1, -1, -1};

// A track's listing holds its own records: those up to the first one an
// earlier track listed already. From there on the two walks go through the
// same records, so the listing refers to the earlier one instead: for
// SameAsEarlier from its first record, for Listed after its own.
struct TrackReport {
    int32_t index = 0;
    int32_t offset = 0;
    TrackState state = TrackState::Listed;
    std::vector<SectorReport> sectors;
    bool listingFull = false;  // kMaxListedRecords were listed; there may be more
    bool tooLong = false;      // the search met kMostRecordsPerTrack records and nothing ended it
    int32_t unlisted = 0;      // its own records the listing budget left out
    ListingPlace sameAs = kNowhere;       // for SameAsEarlier: where its first record was listed
    ListingPlace continuesAs = kNowhere;  // for Listed: where the record after its own was listed, or kNowhere
};

// Why a sector delivers fewer bytes than a run needs from it: the reader's
// answer for that sector.
struct SectorDiagnosis {
    LookupStatus problem;  // Found when nothing is missing
    SectorAddress at;      // the sector asked for
    int32_t wanted;        // bytes the run needed from it
    int32_t delivered;     // bytes the reader delivered
    int32_t dataSize;      // the record's data-size field, when a record carries the ID
    int32_t trackOffset;
    int32_t trackRecords;  // whole sector headers the track's search read
};

enum class RunOutcome { Complete, Short, Skipped };

struct CatalogueReport {
    CatalogueFile file;
    int32_t delivered;     // bytes the run delivers; d88cut writes the rest as zeros
    SectorDiagnosis stop;  // where and why the run stops; problem Found when complete
    RunOutcome outcome() const;
};

// Where a catalogue run reads a sector, or stops, in the report's picture
// of the image: the records the reader itself found, placed on the listing.
enum class MarkPlace {
    Record,     // a record the track lists itself; index is its place in the listing
    EmptySlot,  // the track lists no record numbered R; index is R
    Row,        // the track's row as a whole: it cannot be listed, or the record is listed for another track
    Absent,     // a track the image does not have
    Unshown,    // a track the report does not show: the image shares another's tracks, or the budget is spent
};

constexpr int32_t kStopMark = -1;

struct RunMark {
    int32_t file;    // the catalogue entry
    int32_t offset;  // of the sector's bytes in the file, or kStopMark where the run stops
    int32_t track;
    MarkPlace place;
    int32_t index;
};

struct ImageReport {
    int32_t index;
    int64_t offset;
    int32_t diskSize;
    std::string name;
    int32_t media;
    Recognition recognition;
    SectorDiagnosis signatureMissing;  // why no signature was read, when none was
    int32_t signatureRecord;           // the signature's place in the listing of its track, or -1
    int32_t sameTracksAs;              // an earlier image at the same offset, or -1
    std::vector<TrackReport> tracks;   // those shown; empty when sameTracksAs names an image
    int32_t unlistedTracks;            // tracks with data the listing budget left out, after those shown
    std::vector<CatalogueReport> catalogue;  // empty unless the disk was recognised
    std::vector<RunMark> runMarks;           // each run's sectors in order, then its stop
    std::vector<HeaderProblem> headerProblems;  // what its header alone gets wrong
    int64_t missingBytes;                       // of the disk, past the file's end; 0 when whole
};

struct ListingBudget {
    int32_t entries = kListingBudget;
    int32_t spent = 0;
    int32_t unlistedTracks = 0;   // tracks not shown at all
    int32_t unlistedRecords = 0;  // the records the report would have listed without the budget
    bool reached() const { return unlistedTracks > 0 || unlistedRecords > 0; }
};

struct FileReport {
    std::string path;
    std::vector<ImageReport> images;
    bool readFailed = false;  // the file could not be read to the end: the report stops there
    int readError = 0;
    // Why the file is not taken for a D88 file; when set, images is empty.
    std::vector<HeaderProblem> notD88;
    ListingBudget listing;
};

// Reports on every image reader found in a file of fileSize bytes, or, when
// the file does not look like a D88 file, on nothing but why.
FileReport buildFileReport(D88Reader& reader, const std::string& path, uint64_t fileSize);

#endif
