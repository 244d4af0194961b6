// The image scan, the search of a track, and the lookups answered from it.
#include "d88/d88_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

struct StatusName {
    LookupStatus status;
    const char* name;
};

// The names lookupStatusName returns; a status without a row reads as "unknown".
constexpr StatusName kStatusNames[] = {
    {LookupStatus::Found, "found"},
    {LookupStatus::TrackAbsent, "track-absent"},
    {LookupStatus::TrackOutside, "track-outside"},
    {LookupStatus::HeaderCutShort, "header-cut-short"},
    {LookupStatus::PastRecordCount, "past-record-count"},
    {LookupStatus::NoSuchId, "sector-missing"},
    {LookupStatus::TrackTooLong, "track-too-long"},
    {LookupStatus::DataShort, "data-short"},
    {LookupStatus::DataCutShort, "file-ends"},
    {LookupStatus::SizeCodeUnusable, "size-code-unusable"},
    {LookupStatus::ReadError, "read-error"},
};

// Where a search that met no record with the ID ended, as a lookup's answer.
LookupStatus missingBecause(SearchEnd end)
{
    switch (end) {
    case SearchEnd::CountZero:
    case SearchEnd::CountReached:
        return LookupStatus::NoSuchId;
    case SearchEnd::FileEnds:
        return LookupStatus::HeaderCutShort;
    case SearchEnd::TooLong:
        return LookupStatus::TrackTooLong;
    }
    return LookupStatus::NoSuchId;
}

}  // namespace

const char* lookupStatusName(LookupStatus status)
{
    for (const StatusName& row : kStatusNames) {
        if (row.status == status) {
            return row.name;
        }
    }
    return "unknown";
}

// The offset where the next record's header would start: the track's start before any record, else
// just past the last record's header and data.
uint64_t TrackWalk::nextOffset() const
{
    if (records.empty()) {
        return start;
    }
    const TrackRecord& last = records.back();
    return last.headerOffset + kSectorHeaderSize + last.dataSize;
}

D88Reader::D88Reader(ByteSource& bytes) : source(bytes)
{
    // Images lie end to end from offset 0; each is found at the previous one's offset plus its
    // disk size.
    int64_t offset = 0;
    uint8_t header[kImageHeaderSize];
    while (static_cast<int32_t>(images.size()) < kMaxImages) {
        // A header cut short by the file's end or by a read error ends the scan without adding an
        // image.
        if (source.read(static_cast<uint64_t>(offset), header, kImageHeaderSize) != kImageHeaderSize) {
            break;
        }
        ImageHeader image{};
        image.index = static_cast<int32_t>(images.size());
        image.offset = offset;
        image.diskSize = readLE32(header + kHeaderDiskSizeOffset);
        image.media = header[kHeaderMediaOffset];
        // The name runs to its first NUL within the 16 name bytes, or takes all 16 when there is
        // none.
        const auto* nameEnd = static_cast<const uint8_t*>(std::memchr(header, 0, kDiskNameLength));
        image.name.assign(reinterpret_cast<const char*>(header),
                          nameEnd != nullptr ? static_cast<size_t>(nameEnd - header) : size_t{kDiskNameLength});
        for (int32_t i = 0; i < kTrackSlots; ++i) {
            image.trackOffsets[i] = readLE32(header + kHeaderTrackTableOffset + 4 * i);
        }
        images.push_back(image);
        offset += image.diskSize;
        // A negative disk size that brings the offset below 0 also ends the scan here.
        if (offset < 0 || offset > INT32_MAX) {
            break;  // image offsets are 31-bit; a disk size that leaves that range ends the file
        }
    }
}

TrackPresence D88Reader::trackPresence(const ImageHeader& image, int32_t track)
{
    // A table entry is present only when positive and not past the image's own disk size; a
    // negative entry counts as outside, a zero one as absent.
    if (track < 0 || track >= kTrackSlots || image.trackOffsets[track] == 0) {
        return TrackPresence::Absent;
    }
    const int32_t offset = image.trackOffsets[track];
    return offset > 0 && offset <= image.diskSize ? TrackPresence::Present : TrackPresence::Outside;
}

bool D88Reader::readRecordAt(uint64_t offset, TrackRecord& record)
{
    uint8_t header[kSectorHeaderSize];
    // Fewer than 16 bytes, at the file's end or after a read error, leave the record unread.
    if (source.read(offset, header, kSectorHeaderSize) != kSectorHeaderSize) {
        return false;
    }
    record.id = SectorId{header[kSectorCylinderOffset], header[kSectorHeadOffset], header[kSectorNumberOffset],
                         header[kSectorSizeCodeOffset]};
    record.recordCount = readLE16(header + kSectorRecordCountOffset);
    record.dataSize = readLE16(header + kSectorDataSizeOffset);
    record.headerOffset = offset;
    return true;
}

const TrackWalk* D88Reader::walk(const ImageHeader& image, int32_t track)
{
    if (trackPresence(image, track) != TrackPresence::Present) {
        return nullptr;
    }
    const auto start = static_cast<uint64_t>(image.offset + image.trackOffsets[track]);
    // One walk is kept, keyed by its absolute start offset, so consecutive lookups on the same
    // track read its records only once.
    if (haveWalk && lastWalk.start == start) {
        return &lastWalk;
    }
    // The search of a track, record after record from its first byte. A
    // lookup takes the first searchable record with its ID. The search ends
    // - before a record whose record count is 0;
    // - after a record whose count is at or below its position + 1;
    // - where the file ends inside the next header;
    // - after kMostRecordsPerTrack records, when none of them ended it.
    haveWalk = false;
    lastWalk.start = start;
    lastWalk.records.clear();
    lastWalk.searchable = 0;
    for (uint64_t next = start;;) {
        // The cap is tested before each read, so records never holds more than
        // kMostRecordsPerTrack entries.
        if (lastWalk.records.size() == static_cast<size_t>(kMostRecordsPerTrack)) {
            lastWalk.end = SearchEnd::TooLong;
            break;
        }
        TrackRecord record{};
        if (!readRecordAt(next, record)) {
            lastWalk.end = SearchEnd::FileEnds;
            break;
        }
        lastWalk.records.push_back(record);
        // A zero-count record stays in records, beyond searchable, so readSector can still find
        // its ID there.
        if (record.recordCount == 0) {
            lastWalk.end = SearchEnd::CountZero;
            break;
        }
        lastWalk.searchable = static_cast<int32_t>(lastWalk.records.size());
        // With three records each counting 3, searchable becomes 1, then 2, then 3, and 3 <= 3
        // ends the search after the third.
        if (record.recordCount <= lastWalk.searchable) {
            lastWalk.end = SearchEnd::CountReached;
            break;
        }
        next = lastWalk.nextOffset();
    }
    // A walk cut short by a read error is not kept for the next lookup.
    haveWalk = !source.failed();
    // Returned even after a read error; readSector checks source.failed() before using it.
    return &lastWalk;
}

std::vector<TrackRecord> D88Reader::recordsPastSearch(const TrackWalk& walk)
{
    std::vector<TrackRecord> past;
    // Only a search ended by a record count leaves a chain to follow; at the file's end or at the
    // cap there is nothing further.
    if (walk.end != SearchEnd::CountZero && walk.end != SearchEnd::CountReached) {
        return past;
    }
    size_t met = walk.records.size();
    uint16_t count = walk.records.back().recordCount;
    // Follows each record's own count from where the walk stopped, ending at a record whose count
    // equals its position in the track, at the file's end or at the cap: with counts 5, 5, 2 the
    // walk stops at the third record, and reading goes on until, say, a fourth that counts 4.
    for (uint64_t next = walk.nextOffset(); count != met && met < static_cast<size_t>(kMostRecordsPerTrack); ++met) {
        TrackRecord record{};
        if (!readRecordAt(next, record)) {
            break;
        }
        past.push_back(record);
        count = record.recordCount;
        next = record.headerOffset + kSectorHeaderSize + record.dataSize;
    }
    return past;
}

SectorLookup D88Reader::readSector(const ImageHeader& image, const SectorAddress& at, uint8_t* buffer,
                                   int32_t length)
{
    SectorLookup lookup{LookupStatus::Found, 0, 0, 0};
    if (at.track >= 0 && at.track < kTrackSlots) {
        // The table entry is reported even when the track turns out absent or outside.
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
    const auto sameId = [&at](const TrackRecord& record) { return record.id == at.id; };
    const auto searched = track.records.begin() + track.searchable;
    const auto match = std::find_if(track.records.begin(), searched, sameId);
    if (match == searched) {
        lookup.status = missingBecause(track.end);
        // A track cut by the file's end or by the cap reports that instead, without looking
        // further.
        if (lookup.status == LookupStatus::NoSuchId) {
            // A sector that a record count hides is told apart from one the
            // track does not have; the chain is read on only when the records
            // the walk already holds do not tell.
            const auto inWalk = std::find_if(searched, track.records.end(), sameId);
            if (inWalk != track.records.end()) {
                lookup.status = LookupStatus::PastRecordCount;
                lookup.dataSize = inWalk->dataSize;
                return lookup;
            }
            const std::vector<TrackRecord> past = recordsPastSearch(track);
            const auto later = std::find_if(past.begin(), past.end(), sameId);
            if (later != past.end()) {
                lookup.status = LookupStatus::PastRecordCount;
                lookup.dataSize = later->dataSize;
            }
        }
        return lookup;
    }
    lookup.dataSize = match->dataSize;
    // At most the record's own data size, and never negative: a length of -1 reads nothing.
    const int32_t wanted = std::max(0, std::min<int32_t>(match->dataSize, length));
    lookup.delivered =
        static_cast<int32_t>(source.read(match->headerOffset + kSectorHeaderSize, buffer, static_cast<size_t>(wanted)));
    if (source.failed()) {
        lookup.status = LookupStatus::ReadError;
        lookup.delivered = 0;
    } else if (lookup.delivered >= length) {
        lookup.status = LookupStatus::Found;
    } else if (match->dataSize < length) {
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
    // Every piece takes the start ID's size code, which nextInRun leaves unchanged for the sectors
    // after it.
    const int32_t pieceSize = sectorSizeForCode(start.id.n);
    if (pieceSize == 0) {
        run.wanted = length;
        // A size code above 23 reads nothing, and wanted reports the whole length.
        run.stop.status = LookupStatus::SizeCodeUnusable;
        return run;
    }
    SectorAddress at = start;
    while (run.delivered < length) {
        // The first sector is read at start itself; stepping begins only after a piece was
        // delivered.
        if (run.delivered > 0 && !nextInRun(at, range)) {
            // No record can carry the ID that would come next.
            run.stoppedAt = at;
            run.wanted = std::min(pieceSize, length - run.delivered);
            run.stop = SectorLookup{LookupStatus::NoSuchId, 0, 0, 0};
            return run;
        }
        // The last piece may be partial: length 600 with n = 1 reads 256, 256 and 88 bytes, and
        // the third lookup counts as found once 88 arrive.
        const int32_t piece = std::min(pieceSize, length - run.delivered);
        const SectorLookup lookup = readSector(image, at, buffer + run.delivered, piece);
        // stoppedAt, wanted and the failing lookup tell the caller which sector ended the run and
        // how much of it was asked for.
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
