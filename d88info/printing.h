// Small helpers the report printers share.
#ifndef D88CUT_D88INFO_PRINTING_H
#define D88CUT_D88INFO_PRINTING_H

#include <cstdint>

#include "d88info/disk_report.h"

// Every list in a report is bounded by a small limit (kMaxImages,
// kTrackSlots, kMaxListedRecords, the catalogue), so its size fits an int.
template <typename List>
int countOf(const List& list)
{
    return static_cast<int>(list.size());
}

inline const char* plural(int count, const char* one, const char* many)
{
    return count == 1 ? one : many;
}

// All of a listed record but its R, with its marks, as one number: records
// of the same shape are printed alike but for R.
inline uint64_t shapeBesidesR(const SectorReport& sector)
{
    const ListedRecord& record = sector.record;
    const uint64_t marks = (sector.offPosition ? 1u : 0u) | (sector.sizeCodeNotOne ? 2u : 0u) |
                           (sector.dataSizeDiffers ? 4u : 0u) | (sector.unreachable ? 8u : 0u);
    return (marks << 56) | (uint64_t{record.id.c} << 48) | (uint64_t{record.id.h} << 40) |
           (uint64_t{record.id.n} << 32) | (uint64_t{record.recordCount} << 16) | record.dataSize;
}

#endif
