// Each rule as a loop over the bytes, with no index and no sharing.
#include "testsupport/reference_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "d88/d88_reader.h"

// Images are chained: each header's disk-size field is added to reach the next header. An offset
// is recorded while a whole header fits and fewer than kMaxImages are held. A disk size of 0
// repeats the same offset until the cap is reached. An offset that is negative or above INT32_MAX
// stops the chain without being recorded.
ReferenceReader::ReferenceReader(const uint8_t* data, size_t length) : bytes(data), size(length)
{
    int64_t offset = 0;
    while (imageOffsets.size() < static_cast<size_t>(kMaxImages) &&
           static_cast<uint64_t>(offset) + kImageHeaderSize <= size) {
        imageOffsets.push_back(offset);
        offset += readLE32(bytes + offset + kHeaderDiskSizeOffset);
        if (offset < 0 || offset > INT32_MAX) {
            break;
        }
    }
}

// The track offset must be positive and no more than the image's disk size. Records are then read
// from the track's start, up to kMostRecordsPerTrack of them, each header having to fit in the
// file. A match needs all four ID bytes to agree.
int32_t ReferenceReader::readSector(int32_t image, const SectorAddress& at, uint8_t* out, int32_t length) const
{
    const int64_t base = imageOffsets[static_cast<size_t>(image)];
    const uint8_t* header = bytes + base;
    if (length < 0 || at.track < 0 || at.track >= kTrackSlots) {
        return 0;
    }
    const int32_t trackOffset = readLE32(header + kHeaderTrackTableOffset + 4 * at.track);
    if (trackOffset <= 0 || trackOffset > readLE32(header + kHeaderDiskSizeOffset)) {
        return 0;
    }
    uint64_t position = static_cast<uint64_t>(base + trackOffset);
    for (int64_t i = 0;; ++i) {
        if (i == kMostRecordsPerTrack || position + kSectorHeaderSize > size) {
            return 0;
        }
        const uint8_t* record = bytes + position;
        const int32_t count = readLE16(record + kSectorRecordCountOffset);
        const int32_t dataSize = readLE16(record + kSectorDataSizeOffset);
        if (count == 0) {
            return 0;
        }
        if (record[0] == at.id.c && record[1] == at.id.h && record[2] == at.id.r && record[3] == at.id.n) {
            const uint64_t dataStart = position + kSectorHeaderSize;
            const uint64_t present = dataStart < size ? size - dataStart : 0;
            // The smallest of the data-size field, the caller's length and the bytes left in the
            // file. For example, 256, 600 and 100 deliver 100.
            const auto got = static_cast<int32_t>(std::min<uint64_t>(std::min(dataSize, length), present));
            std::memcpy(out, bytes + dataStart, static_cast<size_t>(got));
            return got;
        }
        // Each record's own count is read afresh, so the search ends at the first record whose
        // count is no more than its 1-based position.
        if (i + 1 >= count) {
            return 0;
        }
        position += kSectorHeaderSize + static_cast<uint64_t>(dataSize);
    }
}

// Follows the same record chain as readSector. A header that fits is counted as read, but it
// counts as searchable only when its record count is nonzero.
ReferenceReader::TrackLengths ReferenceReader::trackLengths(int32_t image, int32_t track) const
{
    const int64_t base = imageOffsets[static_cast<size_t>(image)];
    const uint8_t* header = bytes + base;
    if (track < 0 || track >= kTrackSlots) {
        return {0, 0};
    }
    const int32_t trackOffset = readLE32(header + kHeaderTrackTableOffset + 4 * track);
    if (trackOffset <= 0 || trackOffset > readLE32(header + kHeaderDiskSizeOffset)) {
        return {0, 0};
    }
    uint64_t position = static_cast<uint64_t>(base + trackOffset);
    TrackLengths lengths{0, 0};
    while (lengths.read < kMostRecordsPerTrack && position + kSectorHeaderSize <= size) {
        const uint8_t* record = bytes + position;
        const int32_t count = readLE16(record + kSectorRecordCountOffset);
        ++lengths.read;
        if (count == 0) {
            break;
        }
        lengths.searchable = lengths.read;
        if (count <= lengths.read) {
            break;
        }
        position += kSectorHeaderSize + static_cast<uint64_t>(readLE16(record + kSectorDataSizeOffset));
    }
    return lengths;
}

// The piece size comes from the starting record's size code and stays fixed for the whole run.
// Each piece must arrive whole, or the run stops with what came before it. With 256-byte pieces
// and length 600, the pieces are 256, 256 and 88.
int32_t ReferenceReader::readRun(int32_t image, SectorAddress at, SectorRange range, uint8_t* out,
                                 int32_t length) const
{
    const int32_t pieceSize = sectorSizeForCode(at.id.n);
    if (pieceSize == 0) {
        return 0;
    }
    int32_t total = 0;
    while (total < length) {
        // nextInRun moves the address between pieces. When it finds no next sector, the run ends
        // short.
        if (total > 0 && !nextInRun(at, range)) {
            return total;
        }
        const int32_t piece = std::min(pieceSize, length - total);
        if (readSector(image, at, out + total, piece) < piece) {
            return total;
        }
        total += piece;
    }
    return total;
}
