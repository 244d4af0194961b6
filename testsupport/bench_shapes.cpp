// The benchmark's input shapes: two ordinary files and the hostile shapes
// that try to make the tools walk, read, keep or print too much. Every
// crafted disk that holds the catalogue's sectors holds them whole, so the
// tools have all of the catalogue to cut.
#include "testsupport/bench_shapes.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "d88/d88_format.h"
#include "d88/d88_reader.h"

namespace {

constexpr int kImageCount = 64;
constexpr int kDiskTracks = 80;
// A record count no walk reaches, so every search runs to the chain's end.
constexpr uint16_t kEndlessCount = 65535;
constexpr int kLongChainFillers = 64000;
constexpr int kShortChainRecords = 300;
constexpr uint64_t kSparseFileSize = uint64_t{4} << 30;
// The most records one record count can promise, and so the longest chain a
// reader that trusted the counts would follow from one track.
constexpr int kCountWindow = 65535;
constexpr int kDiskARecords = kDiskTracks * 16;
// The most data bytes one sector header can announce.
constexpr int kLargestData = 65535;
constexpr int kChainsInterleaved = 64;

void appendRecord(Bytes& out, uint8_t c, uint8_t h, uint8_t r, const Bytes& data)
{
    const size_t at = out.size();
    out.resize(at + kSectorHeaderSize, 0);
    out[at] = c;
    out[at + 1] = h;
    out[at + 2] = r;
    out[at + 3] = 1;
    out[at + 4] = static_cast<uint8_t>(kEndlessCount);
    out[at + 5] = static_cast<uint8_t>(kEndlessCount >> 8);
    out[at + 14] = static_cast<uint8_t>(data.size());
    out[at + 15] = static_cast<uint8_t>(data.size() >> 8);
    out.insert(out.end(), data.begin(), data.end());
}

// A record no lookup asks for, with no data.
void appendFiller(Bytes& out, int serial)
{
    appendRecord(out, 0xEE, 0xEE, static_cast<uint8_t>(serial), {});
}

// The same with an ID no other record has: the serial's bytes in C and R,
// and a head no disk uses.
void appendDistinctFiller(Bytes& out, int serial)
{
    appendRecord(out, static_cast<uint8_t>(serial >> 8), 0xEE, static_cast<uint8_t>(serial), {});
}

// A filler whose data is the next filler's header, so that fillers 16 bytes
// apart make two chains, one through the even fillers and one through the
// odd ones. The last filler has no data: both chains go on from it into
// the records after the fillers.
void appendInterleavedFiller(Bytes& out, int serial)
{
    appendRecord(out, 0xEE, static_cast<uint8_t>(0xEE - serial % 2), static_cast<uint8_t>(serial / 2), {});
    if (serial + 1 < kLongChainFillers) {
        out[out.size() - 2] = static_cast<uint8_t>(kSectorHeaderSize);
    }
}

// Every sector of a standard Disk A, as one run of records.
void appendDiskASectors(Bytes& out)
{
    for (int track = 0; track < kDiskTracks; ++track) {
        for (int r = 1; r <= 16; ++r) {
            Bytes data = sectorPattern('A', track, r);
            if (track == 2 && r == 1) {
                data[0] = 0xC3;
            }
            appendRecord(out, static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2), static_cast<uint8_t>(r),
                         data);
        }
    }
}

// An image header with no tracks of its own: the given slots point at
// trackOffsets (relative to the header), the disk size is diskSize.
Bytes header(const std::string& name, int32_t diskSize, const std::vector<int32_t>& trackOffsets)
{
    D88ImageBuilder builder;
    builder.setName(name).overrideDiskSize(diskSize);
    for (size_t track = 0; track < trackOffsets.size(); ++track) {
        builder.overrideTrackOffset(static_cast<int>(track), trackOffsets[track]);
    }
    return builder.build();
}

// One Disk A whose tracks all point into one chain of fillers, the catalogue
// sectors at its end. trackStart gives each track's first record as a filler
// index; filler writes each filler.
Bytes longChainDisk(int fillers, int trackSlots, int (*trackStart)(int track, int fillers),
                    void (*filler)(Bytes& out, int serial) = appendFiller)
{
    std::vector<int32_t> offsets(static_cast<size_t>(trackSlots));
    for (int track = 0; track < trackSlots; ++track) {
        offsets[static_cast<size_t>(track)] = kImageHeaderSize + trackStart(track, fillers) * kSectorHeaderSize;
    }
    Bytes disk = header("LONG CHAIN", 0, offsets);
    for (int i = 0; i < fillers; ++i) {
        filler(disk, i);
    }
    appendDiskASectors(disk);
    putLE32(disk, 0x1C, static_cast<uint32_t>(disk.size()));
    return disk;
}

int chainStart(int, int)
{
    return 0;
}

int scatteredStart(int track, int fillers)
{
    return track * (fillers / kTrackSlots);
}

// Scattered like scatteredStart, odd tracks in the chain of odd fillers.
int interleavedStart(int track, int fillers)
{
    return track * (fillers / kTrackSlots) + track % 2;
}

// kImageCount images, each header's disk size leading to the next, laid
// along one chain of records: a record whose data is the next image's header
// carries the chain over it. Each image's tracks (trackSlots of them) start
// at the filler trackStart gives, counted in the image's own segment of the
// chain; the chain holds fillers records in all and ends with the catalogue
// sectors, or with the signature sector alone.
Bytes overlappingImages(int fillers, int trackSlots, bool wholeCatalogue,
                        int (*trackStart)(int track, int fillers) = chainStart)
{
    Bytes file;
    std::vector<size_t> imageAt;
    int serial = 0;
    for (int k = 0; k < kImageCount; ++k) {
        imageAt.push_back(file.size());
        const int segment = fillers / kImageCount + (k < fillers % kImageCount ? 1 : 0);
        std::vector<int32_t> offsets(static_cast<size_t>(trackSlots));
        for (int track = 0; track < trackSlots; ++track) {
            offsets[static_cast<size_t>(track)] = kImageHeaderSize + trackStart(track, segment) * kSectorHeaderSize;
        }
        const Bytes image = header("OVERLAP " + std::to_string(k), 0, offsets);
        file.insert(file.end(), image.begin(), image.end());
        for (int i = 0; i < segment; ++i) {
            appendFiller(file, serial++);
        }
        if (k + 1 < kImageCount) {
            // The bridge: its data is the next header, which starts right
            // after this record header.
            appendRecord(file, 0xEE, 0xEF, static_cast<uint8_t>(k), {});
            const size_t bridge = file.size() - kSectorHeaderSize;
            file[bridge + 14] = static_cast<uint8_t>(kImageHeaderSize);
            file[bridge + 15] = static_cast<uint8_t>(kImageHeaderSize >> 8);
        }
    }
    if (wholeCatalogue) {
        appendDiskASectors(file);
    } else {
        Bytes signature = sectorPattern('A', 2, 1);
        signature[0] = 0xC3;
        appendRecord(file, 1, 0, 1, signature);
    }
    for (size_t k = 0; k < imageAt.size(); ++k) {
        const size_t next = k + 1 < imageAt.size() ? imageAt[k + 1] : file.size();
        putLE32(file, imageAt[k] + 0x1C, static_cast<uint32_t>(next - imageAt[k]));
    }
    return file;
}

// A 4 GiB file of holes whose one header claims a 2 GiB disk: its tracks
// point across those 2 GiB, into holes, except the signature track, which
// finds a real Disk A signature sector half-way.
bool writeSparse(const std::string& path)
{
    const int32_t spacing = INT32_MAX / kTrackSlots;
    const int32_t signatureAt = INT32_MAX / 2;
    std::vector<int32_t> offsets(kTrackSlots);
    for (int track = 0; track < kTrackSlots; ++track) {
        offsets[static_cast<size_t>(track)] = track == 2 ? signatureAt : kImageHeaderSize + track * spacing;
    }
    const Bytes image = header("SPARSE", INT32_MAX, offsets);
    Bytes signature;
    Bytes data = sectorPattern('A', 2, 1);
    data[0] = 0xC3;
    appendRecord(signature, 1, 0, 1, data);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.seekp(signatureAt);
        out.write(reinterpret_cast<const char*>(signature.data()), static_cast<std::streamsize>(signature.size()));
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::resize_file(path, kSparseFileSize, error);
    return !error;
}

// Image 0 a bare header; images 1 to 63 start 16 bytes apart in a stretch
// in which every 32-bit word is 16. Each of their headers claims a disk of
// 16 bytes and puts every track 16 bytes on, at the next header, where the
// words read as records with no data whose count ends a search after 16.
// A few kilobytes that name 63 x 164 tracks, for a report that must stay
// small.
Bytes headersSixteenApart()
{
    Bytes file = header("CLEAN", kImageHeaderSize, {});
    const size_t at = file.size();
    const size_t stretch = (kImageCount - 2) * size_t{kSectorHeaderSize} + kImageHeaderSize;
    file.resize(at + stretch);
    for (size_t word = 0; word < stretch; word += 4) {
        putLE32(file, at + word, 16);
    }
    return file;
}

// kImageCount images end to end, each a header and then zeros, whose tracks
// all start at odd offsets 298 bytes apart (shifted by the image), so that no
// two of the 10,496 tracks start at one byte or on a record boundary of
// another. Zeros read as a record whose count of 0 ends the search at once.
Bytes misalignedZeroStarts()
{
    constexpr int32_t kImageBytes = 50000;
    Bytes file;
    for (int k = 0; k < kImageCount; ++k) {
        std::vector<int32_t> offsets(kTrackSlots);
        for (int track = 0; track < kTrackSlots; ++track) {
            offsets[static_cast<size_t>(track)] = kImageHeaderSize + 1 + 298 * track + 2 * (k % 8);
        }
        const Bytes image = header("ZEROS " + std::to_string(k), kImageBytes, offsets);
        file.insert(file.end(), image.begin(), image.end());
        file.resize(static_cast<size_t>(kImageBytes) * static_cast<size_t>(k + 1), 0);
    }
    return file;
}

// kImageCount images end to end, each of whose 164 tracks is its own run of
// as many records as a search follows, none with data: IDs of the track's
// position that no lookup asks for (R from 17 on) and counts that never end
// the search, so every search runs the whole way, and every record's data
// size disagrees with its N.
Bytes fullTracks()
{
    constexpr int32_t kTrackBytes = kMostRecordsPerTrack * kSectorHeaderSize;
    Bytes file;
    for (int k = 0; k < kImageCount; ++k) {
        std::vector<int32_t> offsets(kTrackSlots);
        for (int track = 0; track < kTrackSlots; ++track) {
            offsets[static_cast<size_t>(track)] = kImageHeaderSize + track * kTrackBytes;
        }
        const Bytes image =
            header("FULL " + std::to_string(k), kImageHeaderSize + kTrackSlots * kTrackBytes, offsets);
        file.insert(file.end(), image.begin(), image.end());
        for (int track = 0; track < kTrackSlots; ++track) {
            for (int i = 0; i < kMostRecordsPerTrack; ++i) {
                appendRecord(file, static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2),
                             static_cast<uint8_t>(17 + i % 239), {});
            }
        }
    }
    return file;
}

// kImageCount images laid along 64 chains interleaved 16 bytes apart: each
// filler's data is the headers of the next 63 fillers, so filler p leads to
// filler p + 64, and where an image header lies between them the data takes
// it in too. The last 64 fillers lead to the last one, which has no data, and
// every chain goes on from it into the catalogue's sectors. Image k's header
// comes before its 256 fillers, and its 164 tracks start at the first 164 of
// them: three tracks at most in one chain, and each search crosses headers
// and other images' fillers.
Bytes interleavedChainImages()
{
    constexpr int kFillersPerImage = 256;
    constexpr int kFillers = kImageCount * kFillersPerImage;
    std::vector<size_t> imageAt;
    std::vector<size_t> fillerAt;
    size_t at = 0;
    for (int p = 0; p < kFillers; ++p) {
        if (p % kFillersPerImage == 0) {
            imageAt.push_back(at);
            at += kImageHeaderSize;
        }
        fillerAt.push_back(at);
        at += kSectorHeaderSize;
    }
    Bytes file(at, 0);
    for (int p = 0; p < kFillers; ++p) {
        Bytes filler;
        appendRecord(filler, 0xEE, 0xEE, static_cast<uint8_t>(p), {});
        const int next = p + kChainsInterleaved < kFillers ? p + kChainsInterleaved : kFillers - 1;
        const size_t from = fillerAt[static_cast<size_t>(p)];
        putLE16(filler, kSectorDataSizeOffset,
                static_cast<uint16_t>(next > p ? fillerAt[static_cast<size_t>(next)] - from - kSectorHeaderSize : 0));
        std::copy(filler.begin(), filler.end(), file.begin() + static_cast<std::ptrdiff_t>(from));
    }
    appendDiskASectors(file);
    for (int k = 0; k < kImageCount; ++k) {
        const size_t image = imageAt[static_cast<size_t>(k)];
        const size_t next = k + 1 < kImageCount ? imageAt[static_cast<size_t>(k) + 1] : file.size();
        std::vector<int32_t> offsets(kTrackSlots);
        for (int track = 0; track < kTrackSlots; ++track) {
            offsets[static_cast<size_t>(track)] =
                static_cast<int32_t>(fillerAt[static_cast<size_t>(k * kFillersPerImage + track)] - image);
        }
        const Bytes bytes = header("INTERLEAVED " + std::to_string(k), static_cast<int32_t>(next - image), offsets);
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(image));
    }
    return file;
}

bool writeAt(std::ofstream& out, uint64_t offset, const Bytes& bytes)
{
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// One chain of kCountWindow records, the catalogue's sectors its last ones,
// every filler before them carrying kLargestData bytes of holes: about 4 GiB,
// of which only the record headers take room on disk. One image claims 2 GiB
// and starts its 164 tracks at fillers 199 apart; or 64 images, each header
// in the data of a filler, so the chain runs over it, each one's tracks
// starting three fillers apart. Image offsets stay below 2 GiB, so the
// images share the first half of the chain. The one image's disk size leads
// to a hole, which reads as headers of empty disks up to the image limit.
bool writeSparseChain(const std::string& path, int images)
{
    constexpr uint64_t kFillerBytes = kSectorHeaderSize + kLargestData;
    constexpr int kFillers = kCountWindow - kDiskARecords;
    const auto fillerAt = [](int j) { return kImageHeaderSize + static_cast<uint64_t>(j) * kFillerBytes; };
    const int reachable = static_cast<int>((INT32_MAX - kImageHeaderSize) / kFillerBytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (images == 1) {
        std::vector<int32_t> offsets(kTrackSlots);
        for (int track = 0; track < kTrackSlots; ++track) {
            offsets[static_cast<size_t>(track)] = static_cast<int32_t>(fillerAt(track * (reachable / kTrackSlots)));
        }
        writeAt(out, 0, header("SPARSE CHAIN", INT32_MAX, offsets));
    } else {
        const int perImage = reachable / images;
        const auto imageAt = [&](int k) { return k == 0 ? 0 : fillerAt(k * perImage) + kSectorHeaderSize; };
        for (int k = 0; k < images; ++k) {
            std::vector<int32_t> offsets(kTrackSlots);
            for (int track = 0; track < kTrackSlots; ++track) {
                const int filler = k * perImage + 1 + track * ((perImage - 1) / kTrackSlots);
                offsets[static_cast<size_t>(track)] = static_cast<int32_t>(fillerAt(filler) - imageAt(k));
            }
            const uint64_t size = k + 1 < images ? imageAt(k + 1) - imageAt(k) : perImage * kFillerBytes;
            writeAt(out, imageAt(k),
                    header("SPARSE CHAIN " + std::to_string(k), static_cast<int32_t>(size), offsets));
        }
    }
    for (int j = 0; j < kFillers; ++j) {
        Bytes filler;
        appendRecord(filler, 0xEE, 0xEE, static_cast<uint8_t>(j), {});
        putLE16(filler, kSectorDataSizeOffset, kLargestData);
        writeAt(out, fillerAt(j), filler);
    }
    Bytes catalogue;
    appendDiskASectors(catalogue);
    writeAt(out, fillerAt(kFillers), catalogue);
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

const std::vector<MemoryShape>& memoryShapes()
{
    static const std::vector<MemoryShape> shapes = {
        {"sample.d88",
         [] {
             return concatenate(
                 {standardDisk('A', 0xC3, "SAMPLE DISK A").build(), standardDisk('B', 0x08, "SAMPLE DISK B").build()});
         }},
        {"disk-a-x64.d88",
         [] { return concatenate(std::vector<Bytes>(kImageCount, standardDisk('A', 0xC3, "BENCH DISK A").build())); }},
        {"long-chain.d88", [] { return longChainDisk(kLongChainFillers, kDiskTracks, chainStart); }},
        {"long-chain-x64.d88", [] { return overlappingImages(kLongChainFillers, kDiskTracks, true); }},
        {"short-chain-x64.d88", [] { return overlappingImages(kShortChainRecords - kImageCount, kTrackSlots, false); }},
        {"scattered-chain.d88", [] { return longChainDisk(kLongChainFillers, kTrackSlots, scatteredStart); }},
        {"scattered-distinct.d88",
         [] { return longChainDisk(kLongChainFillers, kTrackSlots, scatteredStart, appendDistinctFiller); }},
        {"interleaved-chains.d88",
         [] { return longChainDisk(kLongChainFillers, kTrackSlots, interleavedStart, appendInterleavedFiller); }},
        {"headers-16-apart.d88", headersSixteenApart},
        {"misaligned-zeros-x64.d88", misalignedZeroStarts},
        {"full-tracks-x64.d88", fullTracks},
        {"scattered-chain-x64.d88",
         [] {
             return overlappingImages(kCountWindow - (kImageCount - 1) - kDiskARecords, kTrackSlots, true,
                                      scatteredStart);
         }},
        {"interleaved-64-chains-x64.d88", interleavedChainImages},
    };
    return shapes;
}

const std::vector<SparseShape>& sparseShapes()
{
    static const std::vector<SparseShape> shapes = {
        {"sparse-4g.d88", writeSparse},
        {"sparse-chain.d88", [](const std::string& path) { return writeSparseChain(path, 1); }},
        {"sparse-chain-x64.d88", [](const std::string& path) { return writeSparseChain(path, kImageCount); }},
    };
    return shapes;
}
