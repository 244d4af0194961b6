// The image scan, the one walk per track start, and the lookups answered
// from it.
#include "d88/d88_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Records are grouped in blocks of this many, and blocks in groups of as
// many again, to skip quickly over stretches where no record count ends a
// search: a walk that starts in the middle of a long chain passes over the
// rest of it in a few hundred steps.
constexpr uint32_t kBlockOfRecords = 64;
constexpr uint32_t kGroupOfRecords = kBlockOfRecords * kBlockOfRecords;

// The searches in the rising runs take at most this many steps for each
// record in them, so that they cost no more than the index lookups those
// records saved.
constexpr uint32_t kRisingProbesPerRecord = 4;
// Each lookup searches every run, so there are few of them.
constexpr size_t kMostRisingRuns = 4;

uint32_t idKey(const SectorId& id)
{
    return (uint32_t{id.c} << 24) | (uint32_t{id.h} << 16) | (uint32_t{id.r} << 8) | id.n;
}

// The same for the ID in a sector header.
uint32_t idKeyInHeader(const uint8_t* header)
{
    return idKey(SectorId{header[kSectorCylinderOffset], header[kSectorHeadOffset], header[kSectorNumberOffset],
                          header[kSectorSizeCodeOffset]});
}

struct StatusName {
    LookupStatus status;
    const char* name;
};

constexpr StatusName kStatusNames[] = {
    {LookupStatus::Found, "found"},
    {LookupStatus::TrackAbsent, "track-absent"},
    {LookupStatus::TrackOutside, "track-outside"},
    {LookupStatus::HeaderCutShort, "header-cut-short"},
    {LookupStatus::PastRecordCount, "past-record-count"},
    {LookupStatus::NoSuchId, "sector-missing"},
    {LookupStatus::DataShort, "data-short"},
    {LookupStatus::DataCutShort, "file-ends"},
    {LookupStatus::SizeCodeUnusable, "size-code-unusable"},
    {LookupStatus::ReadError, "read-error"},
};

}  // namespace

FlatIndex::FlatIndex(uint64_t mostValues)
{
    // value + 1 is at most mostValues.
    uint32_t bits = 0;
    while (bits < 32 && (mostValues >> bits) != 0) {
        ++bits;
    }
    valueMask = bits >= 32 ? UINT32_MAX : (uint32_t{1} << bits) - 1;
}

void FlatIndex::prefetch(uint64_t key) const
{
#if defined(__GNUC__)
    if (!slots.empty()) {
        __builtin_prefetch(&slots[slotOf(static_cast<uint32_t>(key))]);
    }
#else
    (void)key;
#endif
}

void FlatIndex::reserve(size_t count, size_t likelyMost)
{
    firstGrowth = likelyMost;
    if (used > 0 || roomFor(count)) {
        return;
    }
    slots.assign(slotsFor(count), kFree);
}

void D88Reader::addSearched(TrackWalk& walk, uint32_t from, uint32_t to)
{
    // A stretch read while this walk went along it comes in one record at a
    // time; its records are adjacent, so they make one range.
    if (!walk.searched.empty() && walk.searched.back().second + 1 == from) {
        walk.searched.back().second = to;
    } else {
        walk.searched.emplace_back(from, to);
    }
}

const char* lookupStatusName(LookupStatus status)
{
    for (const StatusName& row : kStatusNames) {
        if (row.status == status) {
            return row.name;
        }
    }
    return "unknown";
}

D88Reader::D88Reader(ByteSource& bytes)
    // Each record has a header offset of its own within the file, so there
    // are fewer records, and fewer IDs, than bytes.
    : source(bytes),
      recordAt(std::min<uint64_t>(bytes.size(), FlatIndex::kAbsent)),
      newestWithId(std::min<uint64_t>(bytes.size(), FlatIndex::kAbsent))
{
    // Room from the start for as many records as the file can hold (one per
    // header, up to 131,072): the lists take memory only as they fill, and
    // moving them when a chain outgrows them would touch it twice. The
    // indexes are cleared whole, so they start at the records of an
    // ordinary disk (one per 256-byte sector, each with an ID of its own);
    // should a chain of empty records fill them, they grow at once to the
    // most records, not by steps that would each clear and fill a table.
    const size_t mostRecords = static_cast<size_t>(std::min<uint64_t>(source.size() / kSectorHeaderSize, 1 << 17));
    store.reserve(mostRecords);
    previousWithId.reserve(mostRecords);
    recordAt.reserve(mostRecords / 16, mostRecords);
    newestWithId.reserve(mostRecords / 16, mostRecords);
    int64_t offset = 0;
    uint8_t header[kImageHeaderSize];
    while (static_cast<int32_t>(images.size()) < kMaxImages) {
        if (source.read(static_cast<uint64_t>(offset), header, kImageHeaderSize) != kImageHeaderSize) {
            break;
        }
        ImageHeader image{};
        image.index = static_cast<int32_t>(images.size());
        image.offset = offset;
        image.diskSize = readLE32(header + kHeaderDiskSizeOffset);
        image.media = header[kHeaderMediaOffset];
        const auto* nameEnd = static_cast<const uint8_t*>(std::memchr(header, 0, kDiskNameLength));
        image.name.assign(reinterpret_cast<const char*>(header),
                          nameEnd != nullptr ? static_cast<size_t>(nameEnd - header) : size_t{kDiskNameLength});
        for (int32_t i = 0; i < kTrackSlots; ++i) {
            image.trackOffsets[i] = readLE32(header + kHeaderTrackTableOffset + 4 * i);
        }
        images.push_back(image);
        offset += image.diskSize;
        if (offset < 0 || offset > INT32_MAX) {
            break;  // image offsets are 31-bit; a disk size that leaves that range ends the file
        }
    }
}

TrackPresence D88Reader::trackPresence(const ImageHeader& image, int32_t track)
{
    if (track < 0 || track >= kTrackSlots || image.trackOffsets[track] == 0) {
        return TrackPresence::Absent;
    }
    const int32_t offset = image.trackOffsets[track];
    return offset > 0 && offset <= image.diskSize ? TrackPresence::Present : TrackPresence::Outside;
}

const TrackWalk* D88Reader::walk(const ImageHeader& image, int32_t track)
{
    if (trackPresence(image, track) != TrackPresence::Present) {
        return nullptr;
    }
    return &walkFrom(static_cast<uint64_t>(image.offset + image.trackOffsets[track]));
}

uint32_t D88Reader::readRecord(uint64_t offset, const uint8_t* header, bool& isNew)
{
    isNew = false;
    // A record kept before is found without reading its bytes again: they
    // may have left memory long ago. Past every record kept so far, it is
    // new without a lookup.
    if (!risesFurther(offset)) {
        uint32_t known = risingRecordAt(offset);
        if (known == FlatIndex::kAbsent) {
            known = recordAt.find(offset, [this](uint32_t record) { return store[record].headerOffset; });
        }
        if (known != FlatIndex::kAbsent) {
            return known;
        }
    }
    uint8_t copy[kSectorHeaderSize];
    if (header == nullptr) {
        header = source.view(offset, kSectorHeaderSize);
    }
    if (header == nullptr) {
        if (source.read(offset, copy, kSectorHeaderSize) != kSectorHeaderSize) {
            return kFileEnds;
        }
        header = copy;
    }
    isNew = true;
    return keepNewRecord(offset, header);
}

uint32_t D88Reader::keepNewRecord(uint64_t offset, const uint8_t* header)
{
    const auto index = static_cast<uint32_t>(store.size());
    // While every record so far is in a run, the newest run ends the store.
    const bool allInRuns = allRecordsInRuns();
    if (allInRuns && !risingRuns.empty() && offset > store[index - 1].headerOffset) {
        ++risingRuns.back().end;
        ++recordsInRuns;
    } else if (allInRuns && risingRuns.size() < kMostRisingRuns) {
        risingRuns.push_back(RisingRun{index, index + 1, index});
        ++recordsInRuns;
    } else {
        recordAt.findOrInsert(offset, index, [this](uint32_t record) { return store[record].headerOffset; });
    }
    highestOffset = std::max(highestOffset, offset);
    // Filled field by field where it stays: a record put together aside and
    // then copied in whole makes the processor wait for its own writes.
    TrackRecord& record = store.emplace_back();
    record.id = SectorId{header[kSectorCylinderOffset], header[kSectorHeadOffset], header[kSectorNumberOffset],
                         header[kSectorSizeCodeOffset]};
    record.recordCount = readLE16(header + kSectorRecordCountOffset);
    record.dataSize = readLE16(header + kSectorDataSizeOffset);
    record.headerOffset = offset;
    const uint32_t key = idKey(record.id);
    const uint32_t before = newestWithId.exchange(key, index, [this](uint32_t other) { return idKeyOf(other); });
    previousWithId.push_back(before == FlatIndex::kAbsent ? kNoRecord : before);
    const int64_t endsFrom = searchEndsFrom(index);
    if (index % kBlockOfRecords == 0) {
        blockMaximum.push_back(endsFrom);
    } else {
        blockMaximum.back() = std::max(blockMaximum.back(), endsFrom);
    }
    if (index % kGroupOfRecords == 0) {
        groupMaximum.push_back(endsFrom);
    } else {
        groupMaximum.back() = std::max(groupMaximum.back(), endsFrom);
    }
    return index;
}

uint32_t D88Reader::idKeyOf(uint32_t record) const
{
    return idKey(store[record].id);
}

const std::vector<uint32_t>& D88Reader::recordsWithId(uint32_t key, uint32_t newest)
{
    std::vector<uint32_t>& records = listedWithId[key];
    const uint32_t known = records.empty() ? kNoRecord : records.back();
    if (newest != known) {
        // The links lead back from the newest record to the last one listed.
        const size_t listed = records.size();
        for (uint32_t record = newest; record != known; record = previousWithId[record]) {
            records.push_back(record);
        }
        std::reverse(records.begin() + static_cast<std::ptrdiff_t>(listed), records.end());
    }
    return records;
}

void D88Reader::placeRecord(uint32_t record, bool inNewStretch)
{
    if (inNewStretch) {
        stretches.push_back(Stretch{record, record, kNotRead});
    } else {
        stretches.back().last = record;
    }
    if (record % kBlockOfRecords == 0) {
        blockStretch.push_back(static_cast<uint32_t>(stretches.size() - 1));
    }
}

uint32_t D88Reader::stretchOf(uint32_t record) const
{
    // A block of records holds at most kBlockOfRecords stretches' records.
    auto stretch = blockStretch[record / kBlockOfRecords];
    while (stretch + 1 < stretches.size() && stretches[stretch + 1].first <= record) {
        ++stretch;
    }
    return stretch;
}

uint32_t D88Reader::nextRead(uint32_t record, uint32_t& stretch) const
{
    if (record < stretches[stretch].last) {
        return record + 1;
    }
    const uint32_t next = stretches[stretch].link;
    stretch = stretchOf(next);
    return next;
}

uint32_t D88Reader::recordAtOffset(uint64_t offset)
{
    bool isNew = false;
    const uint32_t index = readRecord(offset, nullptr, isNew);
    if (isNew) {
        placeRecord(index, true);
    }
    return index;
}

uint32_t D88Reader::searchRun(RisingRun& run, uint64_t offset, uint64_t& probes)
{
    // The search gallops out from where the last one ended, then bisects
    // what it fenced in: a chain read below a run asks for offset after
    // offset a few records on, and finds each in a step or two.
    const auto below = [this, offset](uint32_t record) { return store[record].headerOffset < offset; };
    const uint32_t hint = run.hint;
    uint32_t first = run.first;  // the first record at or past offset lies in [first, last]
    uint32_t last = hint;
    ++probes;
    if (below(hint)) {
        first = hint + 1;
        last = run.end - 1;  // at offset or past it, as the caller checked
        for (uint64_t step = 1; hint + step < run.end - 1; step *= 2, ++probes) {
            if (!below(static_cast<uint32_t>(hint + step))) {
                last = static_cast<uint32_t>(hint + step);
                break;
            }
            first = static_cast<uint32_t>(hint + step + 1);
        }
    } else {
        for (uint64_t step = 1; step <= hint - run.first; step *= 2, ++probes) {
            if (below(static_cast<uint32_t>(hint - step))) {
                first = static_cast<uint32_t>(hint - step + 1);
                break;
            }
            last = static_cast<uint32_t>(hint - step);
        }
    }
    while (first < last) {
        const uint32_t middle = first + (last - first) / 2;
        if (below(middle)) {
            first = middle + 1;
        } else {
            last = middle;
        }
        ++probes;
    }
    run.hint = first;
    return first;
}

uint32_t D88Reader::risingRecordAt(uint64_t offset)
{
    uint32_t found = FlatIndex::kAbsent;
    uint64_t probes = 0;
    for (RisingRun& run : risingRuns) {
        if (offset >= store[run.first].headerOffset && offset <= store[run.end - 1].headerOffset) {
            const uint32_t at = searchRun(run, offset, probes);
            if (store[at].headerOffset == offset) {
                found = at;
                break;
            }
        }
    }
    // The searches may cost at most a few steps for every record in a run,
    // which skipped the index. When chains keep coming below them from all
    // over, those records join the index once, and every later lookup goes
    // there.
    risingProbes += probes;
    if (risingProbes > uint64_t{kRisingProbesPerRecord} * recordsInRuns) {
        constexpr uint32_t kFetchedAhead = 16;
        for (const RisingRun& run : risingRuns) {
            for (uint32_t record = run.first; record < run.end; ++record) {
                if (record + kFetchedAhead < run.end) {
                    recordAt.prefetch(store[record + kFetchedAhead].headerOffset);
                }
                recordAt.findOrInsert(store[record].headerOffset, record,
                                      [this](uint32_t other) { return store[other].headerOffset; });
            }
        }
        risingRuns.clear();
        recordsInRuns = 0;
        runsEnded = true;
    }
    return found;
}

uint32_t D88Reader::successor(uint32_t record)
{
    const uint32_t stretch = stretchOf(record);
    if (record < stretches[stretch].last) {
        return record + 1;
    }
    if (stretches[stretch].link == kNotRead) {
        readAhead(stretch);
    }
    // The stretch may have grown past record, or now ends in a link.
    return record < stretches[stretch].last ? record + 1 : stretches[stretch].link;
}

void D88Reader::readAhead(uint32_t stretch)
{
    // Records are read a batch at a time, as far as the bytes already in
    // memory go: the walk that asked for one is likely to want the next ones,
    // and the search over a batch is cheap. The index slots of the batch's
    // offsets and IDs are fetched first, all at once: in a long chain nearly
    // every record's slots are elsewhere in memory, and waiting for each in
    // turn would cost most of the time.
    {
        // While the records go into runs, new ones stay out of the offset index.
        const bool rising = allRecordsInRuns();
        const TrackRecord& current = store[stretches[stretch].last];
        uint64_t next = current.headerOffset + kSectorHeaderSize + current.dataSize;
        for (uint32_t batch = 0; batch < kBlockOfRecords; ++batch) {
            const uint8_t* header = source.view(next, kSectorHeaderSize);
            if (header == nullptr) {
                break;
            }
            if (!rising) {
                recordAt.prefetch(next);
            }
            newestWithId.prefetch(idKeyInHeader(header));
            next += kSectorHeaderSize + readLE16(header + kSectorDataSizeOffset);
        }
    }
    for (uint32_t batch = 0; batch < kBlockOfRecords; ++batch) {
        const TrackRecord& current = store[stretches[stretch].last];
        const uint64_t next = current.headerOffset + kSectorHeaderSize + current.dataSize;
        const uint8_t* header = source.view(next, kSectorHeaderSize);
        if (batch > 0 && header == nullptr) {
            return;  // only the first record of a batch may cost a read
        }
        // Only the newest stretch can go on in the store.
        const bool adjacent = stretches[stretch].last + 1 == store.size();
        bool isNew = false;
        const uint32_t index = readRecord(next, header, isNew);
        if (!isNew) {
            // The end of the file, or a record read before: this chain joins another.
            stretches[stretch].link = index;
            return;
        }
        if (!adjacent) {
            // Records of another chain were stored since: this one goes on
            // in a stretch of its own.
            stretches[stretch].link = index;
            placeRecord(index, true);
            return;
        }
        placeRecord(index, false);
    }
}

int64_t D88Reader::searchEndsFrom(uint32_t record) const
{
    const uint16_t count = store[record].recordCount;
    return count == 0 ? INT64_MAX : int64_t{record} + 1 - int64_t{count};
}

uint32_t D88Reader::firstSearchEnd(uint32_t from, uint32_t to, int64_t fromPosition) const
{
    // Record k, met at position k - from + fromPosition, ends the search when
    // searchEndsFrom(k) >= from - fromPosition.
    const int64_t threshold = int64_t{from} - fromPosition;
    // A group or block whose largest value stays below the threshold holds
    // no record that ends the search, so the rest of it within [k, to] is
    // passed over, wherever k lies in it.
    uint64_t k = from;
    while (k <= to) {
        if (groupMaximum[k / kGroupOfRecords] < threshold) {
            k = std::min<uint64_t>((k / kGroupOfRecords + 1) * kGroupOfRecords, uint64_t{to} + 1);
            continue;
        }
        if (blockMaximum[k / kBlockOfRecords] < threshold) {
            k = std::min<uint64_t>((k / kBlockOfRecords + 1) * kBlockOfRecords, uint64_t{to} + 1);
            continue;
        }
        if (searchEndsFrom(static_cast<uint32_t>(k)) >= threshold) {
            return static_cast<uint32_t>(k);
        }
        ++k;
    }
    return UINT32_MAX;
}

const TrackWalk& D88Reader::walkFrom(uint64_t start)
{
    const auto known = walkAt.find(start);
    if (known != walkAt.end()) {
        return walks[known->second];
    }
    TrackWalk walk;
    walk.start = start;
    walk.firstRecord = recordAtOffset(start);
    uint32_t last = walk.firstRecord;  // the record the search ends at
    bool searchEnded = false;
    int64_t position = 0;              // of record `from` below
    for (uint32_t from = walk.firstRecord; from != kFileEnds && !searchEnded;) {
        const uint32_t to = stretches[stretchOf(from)].last;
        const uint32_t end = firstSearchEnd(from, to, position);
        if (end != UINT32_MAX) {
            searchEnded = true;
            last = end;
            const bool endsBefore = store[end].recordCount == 0;
            if (end > from || !endsBefore) {
                addSearched(walk, from, endsBefore ? end - 1 : end);
            }
            walk.searchable = static_cast<int32_t>(position + (end - from) + (endsBefore ? 0 : 1));
            walk.length = static_cast<int32_t>(position + (end - from) + 1);
            break;
        }
        addSearched(walk, from, to);
        position += to - from + 1;
        from = successor(to);
    }
    if (!searchEnded) {
        walk.searchCutShort = true;
        walk.searchable = static_cast<int32_t>(position);
        walk.length = walk.searchable;
    } else {
        // On past the search, for the listing, by the same chain.
        walk.firstAfterSearch = store[last].recordCount == 0 ? last : kFileEnds;
        uint32_t record = last;
        while (store[record].recordCount != walk.length && walk.length < kRecordsWalkedPastSearch) {
            record = successor(record);
            if (record == kFileEnds) {
                break;
            }
            if (walk.firstAfterSearch == kFileEnds) {
                walk.firstAfterSearch = record;
            }
            ++walk.length;
        }
    }
    walkAt.emplace(start, walks.size());
    walks.push_back(std::move(walk));
    return walks.back();
}

std::vector<uint32_t> D88Reader::recordNumbers(const TrackWalk& walk, int32_t limit) const
{
    std::vector<uint32_t> numbers;
    const auto count = static_cast<size_t>(std::max(0, std::min(limit, walk.length)));
    numbers.reserve(count);
    uint32_t record = walk.firstRecord;
    uint32_t stretch = count > 0 ? stretchOf(record) : 0;
    while (numbers.size() < count) {
        numbers.push_back(record);
        // Every record of a walk but its last has a successor that was read.
        if (numbers.size() < count) {
            record = nextRead(record, stretch);
        }
    }
    return numbers;
}

std::vector<TrackRecord> D88Reader::records(const TrackWalk& walk, int32_t limit) const
{
    std::vector<TrackRecord> listed;
    for (const uint32_t record : recordNumbers(walk, limit)) {
        listed.push_back(store[record]);
    }
    return listed;
}

SectorLookup D88Reader::readSector(const ImageHeader& image, const SectorAddress& at, uint8_t* buffer,
                                   int32_t length)
{
    SectorLookup lookup{LookupStatus::Found, 0, 0, 0};
    if (at.track >= 0 && at.track < kTrackSlots) {
        lookup.trackOffset = image.trackOffsets[at.track];
    }
    switch (trackPresence(image, at.track)) {
    case TrackPresence::Absent:
        lookup.status = LookupStatus::TrackAbsent;
        return lookup;
    case TrackPresence::Outside:
        lookup.status = LookupStatus::TrackOutside;
        return lookup;
    case TrackPresence::Present:
        break;
    }
    const TrackWalk& track = *walk(image, at.track);
    if (source.failed()) {
        lookup.status = LookupStatus::ReadError;
        return lookup;
    }
    uint32_t match = kFileEnds;
    const uint32_t key = idKey(at.id);
    const uint32_t newest = newestWithId.find(key, [this](uint32_t other) { return idKeyOf(other); });
    if (newest != FlatIndex::kAbsent) {
        const std::vector<uint32_t>& candidates = recordsWithId(key, newest);
        for (const auto& range : track.searched) {
            const auto first = std::lower_bound(candidates.begin(), candidates.end(), range.first);
            if (first != candidates.end() && *first <= range.second) {
                match = *first;
                break;
            }
        }
    }
    if (match == kFileEnds) {
        uint32_t record = track.firstAfterSearch;
        uint32_t stretch = track.searchable < track.length ? stretchOf(record) : 0;
        for (int32_t i = track.searchable; i < track.length; ++i) {
            if (store[record].id == at.id) {
                lookup.status = LookupStatus::PastRecordCount;
                lookup.dataSize = store[record].dataSize;
                return lookup;
            }
            if (i + 1 < track.length) {
                record = nextRead(record, stretch);
            }
        }
        lookup.status = track.searchCutShort ? LookupStatus::HeaderCutShort : LookupStatus::NoSuchId;
        return lookup;
    }
    const TrackRecord& record = store[match];
    lookup.dataSize = record.dataSize;
    const int32_t wanted = std::max(0, std::min<int32_t>(record.dataSize, length));
    lookup.delivered =
        static_cast<int32_t>(source.read(record.headerOffset + kSectorHeaderSize, buffer, static_cast<size_t>(wanted)));
    if (source.failed()) {
        lookup.status = LookupStatus::ReadError;
        lookup.delivered = 0;
    } else if (lookup.delivered >= length) {
        lookup.status = LookupStatus::Found;
    } else if (record.dataSize < length) {
        lookup.status = LookupStatus::DataShort;
    } else {
        lookup.status = LookupStatus::DataCutShort;
    }
    return lookup;
}

RunResult D88Reader::readRun(const ImageHeader& image, SectorAddress start, SectorRange range, uint8_t* buffer,
                             int32_t length)
{
    RunResult run{0, start, 0, {LookupStatus::Found, 0, 0, 0}};
    const int32_t pieceSize = sectorSizeForCode(start.id.n);
    if (pieceSize == 0) {
        run.wanted = length;
        run.stop.status = LookupStatus::SizeCodeUnusable;
        return run;
    }
    SectorAddress at = start;
    while (run.delivered < length) {
        if (run.delivered > 0 && !nextInRun(at, range)) {
            // No record can carry the ID that would come next.
            run.stoppedAt = at;
            run.wanted = std::min(pieceSize, length - run.delivered);
            run.stop = SectorLookup{LookupStatus::NoSuchId, 0, 0, 0};
            return run;
        }
        const int32_t piece = std::min(pieceSize, length - run.delivered);
        const SectorLookup lookup = readSector(image, at, buffer + run.delivered, piece);
        if (lookup.delivered < piece) {
            run.stoppedAt = at;
            run.wanted = piece;
            run.stop = lookup;
            return run;
        }
        run.delivered += piece;
    }
    return run;
}
