// Finds the disk images of one D88 file and answers sector lookups in them.
//
// Every value read from the file is untrusted: offsets and lengths are worked
// in 64 bits and checked before use, and no read writes past the length its
// caller gave. Each image header is read once, when the file is scanned.
// Each sector header is read and kept once, however many tracks and images
// lead to it; a track's walk is worked out once, on its first use, from the
// records kept, and shared by every track that starts at the same byte. So
// the work stays near linear in the records the lookups actually reach. The
// reader prints nothing: every answer is a status with its bytes.
#ifndef D88CUT_D88_D88_READER_H
#define D88CUT_D88_D88_READER_H

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "d88/byte_source.h"
#include "d88/d88_format.h"

// Why a lookup delivered what it did. Found is the only complete answer.
enum class LookupStatus {
    Found,
    TrackAbsent,      // the track's table slot is 0, or the index is past the table
    TrackOutside,     // the track's offset is negative or beyond the disk size
    HeaderCutShort,   // the file ends inside the track's sector headers before the search ends
    PastRecordCount,  // a record carries the ID, but a record count ends the search before it
    NoSuchId,         // the search ends and no record carries the ID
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

// A record of a track as its sector header describes it.
struct TrackRecord {
    SectorId id;
    uint16_t recordCount;  // the header's count of records in the track
    uint16_t dataSize;     // the header's count of data bytes that follow it
    uint64_t headerOffset; // in the file
};

// A walk always goes this far past the end of the search, when the file
// allows, so that a listing can show the records a record count hides.
constexpr int32_t kRecordsWalkedPastSearch = 256;

// A track's chain of records as walked from its first byte. Lookups search
// records [0, searchable): a record count of 0 ends the search before its
// record, a count at or below a record's position + 1 ends it after. The
// walk goes on past that while the file has whole headers, until a record
// count equals the records walked or kRecordsWalkedPastSearch records were
// walked. The records themselves stay in the reader, which keeps each one
// once however many walks pass over it; D88Reader::records lists them.
class TrackWalk {
public:
    uint64_t start = 0;           // file offset of the first record
    int32_t length = 0;           // records walked
    int32_t searchable = 0;       // the first records, that lookups search
    bool searchCutShort = false;  // the file ended before a record count ended the search

private:
    friend class D88Reader;
    uint32_t firstRecord = 0;
    // The searchable records as ranges of the reader's record store, in order.
    std::vector<std::pair<uint32_t, uint32_t>> searched;
    uint32_t firstAfterSearch = 0;  // the records past the search, length - searchable of them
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
    int32_t delivered;      // bytes of the whole pieces read before it stopped
    SectorAddress stoppedAt;  // the sector it stopped at; its start when complete
    int32_t wanted;         // bytes the run needed from that sector; 0 when complete
    SectorLookup stop;      // status Found when the run is complete
};

// A map from 64-bit keys to indices by open addressing in one flat array,
// so that a walk of many thousand records allocates a few times, not once a
// record. A slot is four bytes: the value + 1 (0 marks a free slot) in the
// low bits, as many as values below mostValues need, and a tag made from the
// key's low 32 bits in the rest. The caller keeps the keys: keyOf(value)
// gives the key a value was stored under, for telling apart keys whose tags
// agree and for moving the slots when the table grows.
class FlatIndex {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    // Values below mostValues only (at most kAbsent).
    explicit FlatIndex(uint64_t mostValues);

    template <typename KeyOf>
    uint32_t find(uint64_t key, KeyOf keyOf) const
    {
        if (slots.empty()) {
            return kAbsent;
        }
        const size_t slot = slotFor(key, keyOf);
        return slots[slot] == kFree ? kAbsent : valueIn(slots[slot]);
    }

    // The value of key, or kAbsent once value was stored for it.
    template <typename KeyOf>
    uint32_t findOrInsert(uint64_t key, uint32_t value, KeyOf keyOf)
    {
        return store(key, value, keyOf, false);
    }

    // Stores value for key in place of the value it had, and returns that
    // one, or kAbsent when key was new.
    template <typename KeyOf>
    uint32_t exchange(uint64_t key, uint32_t value, KeyOf keyOf)
    {
        return store(key, value, keyOf, true);
    }

    // Makes room for count keys before the first is inserted, and lets the
    // first growth go at once to room for likelyMost: clearing a table and
    // moving every key costs more, in memory touched, than guessing large.
    void reserve(size_t count, size_t likelyMost);
    // Asks the processor to fetch the slot where key's search starts, so that
    // a later find or insert of it need not wait for memory.
    void prefetch(uint64_t key) const;

private:
    static constexpr uint32_t kFree = 0;

    // The slot that holds key, or the free one where it would go.
    template <typename KeyOf>
    size_t slotFor(uint64_t key, KeyOf keyOf) const
    {
        const auto low = static_cast<uint32_t>(key);
        const uint32_t tag = tagOf(low);
        size_t slot = slotOf(low);
        for (uint32_t word = slots[slot]; word != kFree; word = slots[slot]) {
            if ((word & ~valueMask) == tag && keyOf(valueIn(word)) == key) {
                break;
            }
            slot = nextSlot(slot);
        }
        return slot;
    }

    // The key's value before, or kAbsent; value takes its place when the key
    // is new or replace is set.
    template <typename KeyOf>
    uint32_t store(uint64_t key, uint32_t value, KeyOf keyOf, bool replace)
    {
        if (!roomFor(used + 1)) {
            grow(keyOf);
        }
        const size_t slot = slotFor(key, keyOf);
        const uint32_t before = slots[slot] == kFree ? kAbsent : valueIn(slots[slot]);
        if (before == kAbsent) {
            ++used;
        }
        if (before == kAbsent || replace) {
            slots[slot] = tagOf(static_cast<uint32_t>(key)) | (value + 1);
        }
        return before;
    }

    uint32_t valueIn(uint32_t word) const { return (word & valueMask) - 1; }

    template <typename KeyOf>
    void grow(KeyOf keyOf)
    {
        const size_t size = std::max(slots.empty() ? slotsFor(0) : 2 * slots.size(), slotsFor(firstGrowth));
        firstGrowth = 0;
        const std::vector<uint32_t> old = std::move(slots);
        slots.assign(size, kFree);
        for (const uint32_t word : old) {
            if (word != kFree) {
                size_t slot = slotOf(static_cast<uint32_t>(keyOf(valueIn(word))));
                while (slots[slot] != kFree) {
                    slot = nextSlot(slot);
                }
                slots[slot] = word;
            }
        }
    }
    // At most three slots in four are used: probes stay short, and a table
    // sized to its keys touches little memory it does not need.
    bool roomFor(size_t keys) const { return 4 * keys <= 3 * slots.size(); }
    static size_t slotsFor(size_t keys) { return std::max<size_t>(1024, keys + keys / 3 + 1); }
    size_t slotOf(uint32_t low) const
    {
        // A multiplicative hash, whose 32 bits then scale to the table's
        // size: offsets a record apart spread over the whole table.
        return static_cast<size_t>((uint64_t{low * 0x9E3779B1u} * slots.size()) >> 32);
    }
    // Another multiplier's top bits, in place, so that keys sharing a slot
    // rarely share a tag too.
    uint32_t tagOf(uint32_t low) const { return (low * 0x85EBCA77u) & ~valueMask; }
    size_t nextSlot(size_t slot) const { return slot + 1 == slots.size() ? 0 : slot + 1; }

    std::vector<uint32_t> slots;
    uint32_t valueMask;  // the slot bits that hold the value + 1
    size_t used = 0;
    size_t firstGrowth = 0;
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
    // The walk of a present track, shared with every track that starts at the
    // same byte; null when the track is absent or outside the disk.
    const TrackWalk* walk(const ImageHeader& image, int32_t track);
    // The first records of a walk, at most limit of them, in file order.
    std::vector<TrackRecord> records(const TrackWalk& walk, int32_t limit) const;
    // The reader's numbers for the same records: a record has one number,
    // below recordsKept(), however many walks reach it.
    std::vector<uint32_t> recordNumbers(const TrackWalk& walk, int32_t limit) const;
    uint32_t recordsKept() const { return static_cast<uint32_t>(store.size()); }
    // number must be below recordsKept().
    const TrackRecord& record(uint32_t number) const { return store[number]; }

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
    // The records of the file are kept once each, in stretches that follow
    // the chain: within a stretch each record's successor is the next index;
    // a stretch ends in a link to any record, at the end of the file, or
    // where nothing was read yet. Chains that meet share their records, so
    // walks from different starts cost only the records nobody read before.
    // Each record is in exactly one stretch, and the stretches follow each
    // other through the store: the first of one is the last of the one
    // before + 1, and a new record always goes into the newest.
    struct Stretch {
        uint32_t first;
        uint32_t last;
        uint32_t link;  // kFileEnds, kNotRead or a record index
    };
    static constexpr uint32_t kFileEnds = UINT32_MAX;
    static constexpr uint32_t kNotRead = UINT32_MAX - 1;

    const TrackWalk& walkFrom(uint64_t start);
    static void addSearched(TrackWalk& walk, uint32_t from, uint32_t to);
    // The record whose header starts at offset, read now if it was not;
    // kFileEnds when no whole header is there.
    uint32_t recordAtOffset(uint64_t offset);
    // The same, saying whether the record is new: a new one is stored but in
    // no stretch yet.
    // header, when not null, is the 16 bytes at offset already in memory.
    uint32_t readRecord(uint64_t offset, const uint8_t* header, bool& isNew);
    // Keeps header, at offset, where no record is kept yet, as a new record
    // in no stretch yet.
    uint32_t keepNewRecord(uint64_t offset, const uint8_t* header);
    // Whether every record kept so far is in a rising run: then no record
    // is in the offset index yet, and a new one may go on with a run.
    bool allRecordsInRuns() const { return !runsEnded && recordsInRuns == store.size(); }
    // Whether a record at offset would lie past every record kept, all of
    // them in runs: then it is new, and the newest run goes on with it.
    bool risesFurther(uint64_t offset) const
    {
        return allRecordsInRuns() && (store.empty() || offset > highestOffset);
    }
    uint32_t successor(uint32_t record);
    // The stretch that holds record.
    uint32_t stretchOf(uint32_t record) const;
    // The record after record in its chain, which must have been read;
    // stretch holds record and moves along with it.
    uint32_t nextRead(uint32_t record, uint32_t& stretch) const;
    // Files record, just stored, in the newest stretch, or in a new one.
    void placeRecord(uint32_t record, bool inNewStretch);
    // Reads on from the open end of a stretch.
    void readAhead(uint32_t stretch);
    // The first record in [from, to] of one stretch whose record count ends a
    // search that met record from at position fromPosition; UINT32_MAX for
    // none.
    uint32_t firstSearchEnd(uint32_t from, uint32_t to, int64_t fromPosition) const;
    // For record k: k + 1 - its record count, so that a search meeting it at
    // position p ends there when p >= count - 1; INT64_MAX for a count of 0.
    int64_t searchEndsFrom(uint32_t record) const;

    ByteSource& source;
    std::vector<ImageHeader> images;
    std::vector<TrackRecord> store;
    std::vector<Stretch> stretches;
    // Per block of kBlockOfRecords records: the largest searchEndsFrom in it,
    // and the stretch of its first record; per group of kGroupOfRecords, the
    // largest searchEndsFrom.
    std::vector<int64_t> blockMaximum;
    std::vector<int64_t> groupMaximum;
    std::vector<uint32_t> blockStretch;
    // Runs of records kept one after another in the store, each lying past
    // the one before in the file. A chain read front to back, as most are,
    // makes one, and its records are found by searching their offsets, not
    // through the offset index, whose scattered slots would cost a long walk
    // most of its time. While every record is in a run, a new one goes on
    // with the newest run when it lies past its end, else starts a run, up
    // to kMostRisingRuns; after that new records go into the index. Once the
    // searches grow costly next to the records in runs, those records join
    // the index too and the runs end.
    struct RisingRun {
        uint32_t first;
        uint32_t end;
        uint32_t hint;  // where the last search in it ended
    };
    std::vector<RisingRun> risingRuns;
    uint32_t recordsInRuns = 0;
    bool runsEnded = false;
    uint64_t risingProbes = 0;   // offsets compared by all the searches
    uint64_t highestOffset = 0;  // of any record kept
    // The record of run at offset, which lies within the run's offsets, if
    // it has one, otherwise the first past it; probes counts the offsets
    // compared.
    uint32_t searchRun(RisingRun& run, uint64_t offset, uint64_t& probes);
    // The record in a run at offset, or FlatIndex::kAbsent: then the offset
    // index knows whether there is a record at offset.
    uint32_t risingRecordAt(uint64_t offset);
    FlatIndex recordAt;  // header offset -> record, for the records in no run
    // The records of one ID. Reading a record only links it to the one
    // before with its ID: one entry at the end of an array, and the ID's
    // newest record in the index. The ascending list of an ID's records is
    // made when a lookup asks for the ID, which most IDs of a long chain
    // never are, and brought up to date from the links; each record joins a
    // list once.
    static constexpr uint32_t kNoRecord = UINT32_MAX;
    FlatIndex newestWithId;                // ID key -> the latest record with the ID
    std::vector<uint32_t> previousWithId;  // per record: the record before it with its ID, or kNoRecord
    std::unordered_map<uint32_t, std::vector<uint32_t>> listedWithId;  // ID key -> its records, ascending
    uint32_t idKeyOf(uint32_t record) const;
    // The records with key's ID, newest the latest of them.
    const std::vector<uint32_t>& recordsWithId(uint32_t key, uint32_t newest);
    std::deque<TrackWalk> walks;
    std::unordered_map<uint64_t, size_t> walkAt;  // start offset -> index in walks
};

#endif
