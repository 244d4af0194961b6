// Small hostile inputs for d88info's report, shared by the tests that hold
// its forms to their bound: a few kilobytes that make the most tracks a
// file can have. Each is built byte by byte; nothing here reads a file.
#ifndef D88CUT_TESTSUPPORT_REPORT_SHAPES_H
#define D88CUT_TESTSUPPORT_REPORT_SHAPES_H

#include <cstddef>

#include "d88/d88_format.h"
#include "testsupport/d88_fixture.h"

// A clean first image with no tracks, then 63 images 16 bytes apart, their
// headers overlapping, every 32-bit word of them 16: each image's disk size
// is 16, and all its 164 tracks start 16 bytes in, at the next header, so
// that every track reads the same chain of 16-byte records from another
// place. With tracksOutside, every track offset is past the disk size
// instead, but the fourth: it is the next header's disk size, 16. 2,368
// bytes in all.
inline Bytes imagesSixteenBytesApart(bool tracksOutside)
{
    D88ImageBuilder clean;
    clean.setName("CLEAN");
    Bytes bytes = clean.build();
    const size_t first = bytes.size();
    bytes.resize(first + 62 * 16 + kImageHeaderSize);
    for (size_t at = first; at + 4 <= bytes.size(); at += 4) {
        putLE32(bytes, at, 16);
    }
    for (size_t image = 0; tracksOutside && image < 63; ++image) {
        const size_t header = first + 16 * image;
        for (int track = 0; track < kTrackSlots; ++track) {
            putLE32(bytes, header + static_cast<size_t>(kHeaderTrackTableOffset + 4 * track),
                    static_cast<uint32_t>(17 + track));
        }
        putLE32(bytes, header + kHeaderDiskSizeOffset, 16);
    }
    return bytes;
}

#endif
