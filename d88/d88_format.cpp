// The stepping rule of a run of sectors.
#include "d88/d88_format.h"

#include <climits>

// With range 1-16, C2 H1 R16 on track 5 becomes C3 H0 R1 on track 6; R and C are compared with 255
// before they grow, so neither wraps.
bool nextInRun(SectorAddress& at, SectorRange range)
{
    SectorAddress next = at;
    if (at.id.r != range.last) {
        if (at.id.r == UINT8_MAX) {
            return false;
        }
        ++next.id.r;
    } else {
        if (at.id.h == 0) {
            next.id.h = 1;
        } else {
            if (at.id.c == UINT8_MAX) {
                return false;
            }
            next.id.h = 0;
            ++next.id.c;
        }
        ++next.track;
        next.id.r = range.first;
    }
    at = next;
    return true;
}
