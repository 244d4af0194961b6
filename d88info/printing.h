// Small helpers the report printers share.
#ifndef D88CUT_D88INFO_PRINTING_H
#define D88CUT_D88INFO_PRINTING_H

#include <cstdint>

#include "cli/text_format.h"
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

// For a printer that keeps one record's line and writes each record's R into
// a copy of it: whether the line must be made again for sector, as it must
// for the first record and for one whose shape besides R, or whose R's
// number of digits, differs from those of the record the line was made for.
class KeptLine {
public:
    bool outdatedFor(const SectorReport& sector)
    {
        const uint64_t shape = shapeBesidesR(sector);
        const int width = decimalWidth(sector.record.id.r);
        if (width == rWidth && shape == lineShape) {
            return false;
        }
        lineShape = shape;
        rWidth = width;
        return true;
    }

private:
    uint64_t lineShape = 0;
    int rWidth = 0;  // no line yet: every number takes a digit at least
};

#endif
