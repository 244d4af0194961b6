/*
 * Builds D88 disk images byte by byte for the tests. A D88ImageBuilder collects sectors per track
 * number together with optional overrides for track offsets and the disk size. build() then writes
 * the fixed header, appends each track's records in ascending track order and records each track's
 * start in the header table. Free helpers make patterned sector data and standard disks, join
 * images, move bytes to and from files, and read back a run of sector data across sector and track
 * boundaries.
 */
#include "testsupport/d88_fixture.h"

#include <algorithm>
#include <cstdio>

namespace {

// 0x20 bytes of name and fields plus 164 four-byte track offsets: 32 + 656 = 688.
constexpr size_t kHeaderSize = 688;
constexpr size_t kSectorHeaderBytes = 16;
constexpr int kTrackCount = 164;

}  // namespace

void putLE16(Bytes& bytes, size_t at, uint16_t value)
{
    // Little-endian: the low byte goes first, so 0x1234 is written as 34 12.
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putLE32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

SectorRecord sectorAt(uint8_t c, uint8_t h, uint8_t r, Bytes data, uint8_t n)
{
    SectorRecord sector;
    sector.c = c;
    sector.h = h;
    sector.r = r;
    sector.n = n;
    sector.data = std::move(data);
    return sector;
}

D88ImageBuilder& D88ImageBuilder::setName(const std::string& newName)
{
    // Only the first 16 bytes are kept, because build() copies the name into the header unpadded
    // at offset 0.
    name = newName.substr(0, 16);
    return *this;
}

D88ImageBuilder& D88ImageBuilder::setMedia(uint8_t newMedia)
{
    media = newMedia;
    return *this;
}

D88ImageBuilder& D88ImageBuilder::addSector(int track, const SectorRecord& sector)
{
    tracks[track].push_back(sector);
    return *this;
}

D88ImageBuilder& D88ImageBuilder::addStandardTrack(int track, uint8_t tag, int first, int last)
{
    for (int r = first; r <= last; ++r) {
        SectorRecord sector;
        sector.c = static_cast<uint8_t>(track / 2);
        sector.h = static_cast<uint8_t>(track % 2);
        sector.r = static_cast<uint8_t>(r);
        sector.n = 1;
        sector.data = sectorPattern(tag, track, r);
        addSector(track, sector);
    }
    return *this;
}

D88ImageBuilder& D88ImageBuilder::setSectorData(int track, int r, const Bytes& data)
{
    // Only the first sector on the track with this R is changed.
    for (SectorRecord& sector : tracks[track]) {
        if (sector.r == r) {
            sector.data = data;
            break;
        }
    }
    return *this;
}

D88ImageBuilder& D88ImageBuilder::removeSector(int track, int r)
{
    auto& sectors = tracks[track];
    const auto found = std::find_if(sectors.begin(), sectors.end(), [r](const SectorRecord& s) { return s.r == r; });
    if (found != sectors.end()) {
        sectors.erase(found);
    }
    return *this;
}

D88ImageBuilder& D88ImageBuilder::removeTrack(int track)
{
    tracks.erase(track);
    return *this;
}

D88ImageBuilder& D88ImageBuilder::overrideTrackOffset(int track, int32_t offset)
{
    trackOffsetOverrides[track] = offset;
    return *this;
}

D88ImageBuilder& D88ImageBuilder::overrideDiskSize(int32_t diskSize)
{
    diskSizeOverride = diskSize;
    return *this;
}

const Bytes* D88ImageBuilder::sectorData(int track, int r) const
{
    const auto found = tracks.find(track);
    if (found == tracks.end()) {
        return nullptr;
    }
    for (const SectorRecord& sector : found->second) {
        if (sector.r == r) {
            return &sector.data;
        }
    }
    return nullptr;
}

Bytes D88ImageBuilder::build() const
{
    Bytes image(kHeaderSize, 0);
    std::copy(name.begin(), name.end(), image.begin());
    image[0x1B] = media;
    for (const auto& [track, sectors] : tracks) {
        // Slots of skipped tracks keep offset 0 unless an override sets them.
        if (track < 0 || track >= kTrackCount || sectors.empty()) {
            continue;
        }
        // The track's offset is the image size before its first record, counted from the image
        // start.
        putLE32(image, 0x20 + 4 * static_cast<size_t>(track), static_cast<uint32_t>(image.size()));
        for (const SectorRecord& sector : sectors) {
            const size_t at = image.size();
            image.resize(at + kSectorHeaderBytes, 0);
            image[at] = sector.c;
            image[at + 1] = sector.h;
            image[at + 2] = sector.r;
            image[at + 3] = sector.n;
            // By default each record's count is the number of sectors on its track, and the data
            // size is the real length; either can be set to disagree with the data.
            putLE16(image, at + 4, sector.recordCount.value_or(static_cast<uint16_t>(sectors.size())));
            putLE16(image, at + 14, sector.dataSizeField.value_or(static_cast<uint16_t>(sector.data.size())));
            image.insert(image.end(), sector.data.begin(), sector.data.end());
        }
    }
    // Overrides are written after the real offsets, so they win and may point anywhere, including
    // past the image.
    for (const auto& [track, offset] : trackOffsetOverrides) {
        putLE32(image, 0x20 + 4 * static_cast<size_t>(track), static_cast<uint32_t>(offset));
    }
    // The disk size is taken from the finished length unless overridden.
    putLE32(image, 0x1C, static_cast<uint32_t>(diskSizeOverride.value_or(static_cast<int32_t>(image.size()))));
    return image;
}

Bytes sectorPattern(uint8_t tag, int track, int r)
{
    Bytes data(256);
    data[0] = tag;
    data[1] = static_cast<uint8_t>(track);
    data[2] = static_cast<uint8_t>(r);
    for (size_t i = 3; i < data.size(); ++i) {
        // Bytes wrap mod 256; for tag 'A' (65), track 2, R 1, byte 3 is 455 + 62 + 17 + 3 = 537,
        // which is stored as 25.
        data[i] = static_cast<uint8_t>(tag * 7 + track * 31 + r * 17 + i);
    }
    return data;
}

D88ImageBuilder standardDisk(uint8_t tag, uint8_t signature, const std::string& name)
{
    D88ImageBuilder disk;
    disk.setName(name).setMedia(0x00);
    for (int track = 0; track < 80; ++track) {
        disk.addStandardTrack(track, tag);
    }
    Bytes signatureSector = sectorPattern(tag, 2, 1);
    // Only the first byte of track 2, R 1 differs from the pattern, which marks the disk's
    // signature.
    signatureSector[0] = signature;
    disk.setSectorData(2, 1, signatureSector);
    return disk;
}

Bytes concatenate(const std::vector<Bytes>& images)
{
    Bytes all;
    for (const Bytes& image : images) {
        all.insert(all.end(), image.begin(), image.end());
    }
    return all;
}

bool writeBytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // An empty vector skips fwrite and still counts as written; a failing fclose also makes the
    // call return false.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool readBytes(const std::string& path, Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // The buffer is cleared only after the file opens, so a failed open leaves it as it was.
    bytes.clear();
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool clean = !std::ferror(file);
    std::fclose(file);
    return clean;
}

Bytes runBytes(const D88ImageBuilder& disk, int track, int r, int length)
{
    Bytes bytes;
    while (static_cast<int>(bytes.size()) < length) {
        const Bytes* data = disk.sectorData(track, r);
        // A missing sector reads as 256 zero bytes, so the run keeps its length.
        const Bytes sector = data != nullptr ? *data : Bytes(256, 0);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
        // After R 16 the run goes on at R 1 of the next track; starting at track 0 R 16 with
        // length 300 takes 256 bytes of R 16, then 44 of track 1 R 1.
        if (++r > 16) {
            r = 1;
            ++track;
        }
    }
    bytes.resize(static_cast<size_t>(length));
    return bytes;
}
