// The walk over every read, with its guard zones and its comparisons.
#include "testsupport/reader_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "d88/d88_reader.h"
#include "disks/disk_kinds.h"
#include "testsupport/reference_reader.h"

namespace {

// Each guard zone is 16 bytes of 0xA5. A stray write that lands within 16 bytes of either end of
// the destination changes a guard byte and is caught, unless it happens to write 0xA5 there.
constexpr int32_t kGuardSize = 16;
constexpr uint8_t kGuardByte = 0xA5;
// How many records at the start of a track and around the end of its search
// are read back, alone and as runs.
constexpr int32_t kRecordsReadPerPlace = 2;
// A run length that crosses a few sectors of any small size code and ends in
// a partial piece for most.
constexpr int32_t kProbeRunLength = 600;

// A destination of exactly length bytes between two guard zones. A read that
// writes past either end of what it was given spoils a guard.
class GuardedBuffer {
public:
    // The vector is filled with the guard byte throughout, destination included, and the
    // destination starts 16 bytes in. For example, length 600 gives 632 bytes, with the
    // destination at [16, 616).
    uint8_t* reset(int32_t length)
    {
        size = length;
        bytes.assign(static_cast<size_t>(length) + 2 * kGuardSize, kGuardByte);
        return data();
    }
    uint8_t* data() { return bytes.data() + kGuardSize; }
    // Checks bytes [0, 16) and [16 + size, 32 + size), where size is the length given to the last
    // reset.
    bool guardsIntact() const
    {
        for (int32_t i = 0; i < kGuardSize; ++i) {
            if (bytes[static_cast<size_t>(i)] != kGuardByte ||
                bytes[static_cast<size_t>(kGuardSize + size + i)] != kGuardByte) {
                return false;
            }
        }
        return true;
    }

private:
    int32_t size = 0;
    std::vector<uint8_t> bytes;
};

class Walker {
public:
    // The reader reads through source, while the reference reads the raw bytes on its own. Member
    // order matters here: source must be declared before reader, because reader is built on it.
    Walker(const uint8_t* bytes, size_t size) : source(bytes, size), reader(source), reference(bytes, size) {}

    // Returns an empty string when the reader agrees with the reference everywhere, and otherwise
    // the first fault recorded. If the image counts differ, the loop does not start, because fault
    // is no longer empty.
    std::string run()
    {
        require(reader.imageCount() == reference.imageCount(), "image count differs from the reference");
        for (int32_t i = 0; i < reader.imageCount() && fault.empty(); ++i) {
            require(reader.image(i).offset == reference.imageOffset(i), "image offset differs from the reference");
            walkImage(reader.image(i));
        }
        require(!reader.readFailed(), "a read from memory failed");
        return fault;
    }

private:
    // Every catalogue run of every disk kind is compared, not only those of the kind that was
    // recognised.
    void walkImage(const ImageHeader& image)
    {
        require(image.name.size() <= static_cast<size_t>(kDiskNameLength) &&
                    image.name.find('\0') == std::string::npos,
                "disk name longer than 16 bytes or holding a NUL");
        const Recognition recognition = recogniseImage(reader, image);
        compareSector(image, kSignatureSector, kSignatureLength, "signature sector");
        // A kind must be found exactly when the signature read delivered at least one byte and
        // that first byte names a disk kind.
        require((recognition.kind != nullptr) == (recognition.signatureRead.delivered > 0 &&
                                                  diskKindForSignature(recognition.firstByte) != nullptr),
                "recognition disagrees with the signature byte");
        for (int32_t track = 0; track < kTrackSlots && fault.empty(); ++track) {
            walkTrack(image, track);
        }
        for (int32_t k = 0; k < kDiskKindCount; ++k) {
            for (int32_t f = 0; f < kDiskKinds[k].fileCount && fault.empty(); ++f) {
                const CatalogueFile& file = kDiskKinds[k].files[f];
                compareRun(image, file.start, kCatalogueSectorRange, file.length, "catalogue run");
            }
        }
    }

    // A track is walked exactly when it is present, and its searchable and read lengths must match
    // the reference's. A few records near its start and its ends are then read back through both
    // readers.
    void walkTrack(const ImageHeader& image, int32_t track)
    {
        const TrackWalk* walk = reader.walk(image, track);
        require((walk != nullptr) == (D88Reader::trackPresence(image, track) == TrackPresence::Present),
                "a walk disagrees with the track's presence");
        const ReferenceReader::TrackLengths expected = reference.trackLengths(image.index, track);
        if (walk == nullptr) {
            return;
        }
        const auto length = static_cast<int32_t>(walk->records.size());
        require(walk->searchable == expected.searchable && length == expected.read,
                "a walk's length differs from the reference");
        require(walk->searchable >= 0 && walk->searchable <= length && length <= kMostRecordsPerTrack,
                "searchable records outside the walk");
        if (length == 0) {
            return;
        }
        // Copied: the lookups below may walk other tracks.
        const std::vector<TrackRecord> records = walk->records;
        std::vector<int32_t> probed;
        // Probes up to two records from each of three places: the start, the last searchable
        // record and the last record. With length 5 and searchable 5, the indices are 0, 1, 4, 4;
        // with searchable 0, the place -1 clamps to index 0 alone. Repeated indices are simply
        // read again.
        for (const int32_t place : {0, walk->searchable - 1, length - 1}) {
            for (int32_t i = std::max(place, 0); i < length && i < place + kRecordsReadPerPlace; ++i) {
                probed.push_back(i);
            }
        }
        for (const int32_t i : probed) {
            const SectorAddress at{track, records[static_cast<size_t>(i)].id};
            const int32_t size = sectorSizeForCode(at.id.n);
            // Reads the whole sector when its size code gives a size between 1 and 599. Otherwise
            // it reads 600 bytes, which tests a read shorter than the sector, or one whose code
            // has no size.
            compareSector(image, at, size > 0 && size < kProbeRunLength ? size : kProbeRunLength, "sector");
            compareRun(image, at, kCatalogueSectorRange, kProbeRunLength, "probe run");
        }
        // A run with the track's own first and last sector numbers as its
        // range, whatever order they come in.
        const SectorRange own{records.front().id.r, records.back().id.r};
        compareRun(image, {track, records.front().id}, own, kProbeRunLength, "probe run in the track's range");
    }

    // The reader's result must stay inside the guards and within 0..length, and must report Found
    // only for a full delivery. Its bytes are then compared with what the reference writes into a
    // zeroed buffer.
    void compareSector(const ImageHeader& image, const SectorAddress& at, int32_t length, const char* what)
    {
        const SectorLookup lookup = reader.readSector(image, at, buffer.reset(length), length);
        require(buffer.guardsIntact(), what, "wrote outside the caller's buffer");
        require(lookup.delivered >= 0 && lookup.delivered <= length, what, "result outside 0..length");
        require((lookup.status == LookupStatus::Found) == (lookup.delivered == length), what,
                "status Found disagrees with the bytes delivered");
        referenceBytes.assign(static_cast<size_t>(length), 0);
        const int32_t got = reference.readSector(image.index, at, referenceBytes.data(), length);
        require(got == lookup.delivered, what, "delivers another count than the reference");
        // The bytes are compared only when the counts agree, since a differing count has already
        // been recorded.
        require(got != lookup.delivered || std::memcmp(referenceBytes.data(), buffer.data(), static_cast<size_t>(got)) == 0,
                what, "delivers other bytes than the reference");
    }

    // Holds a run to the same rules as a sector, except the 0..length bound. A run counts as
    // complete exactly when all length bytes arrived.
    void compareRun(const ImageHeader& image, const SectorAddress& at, SectorRange range, int32_t length,
                    const char* what)
    {
        const RunResult run = reader.readRun(image, at, range, buffer.reset(length), length);
        require(buffer.guardsIntact(), what, "wrote outside the caller's buffer");
        require((run.stop.status == LookupStatus::Found) == (run.delivered == length), what,
                "a complete run disagrees with its status");
        referenceBytes.assign(static_cast<size_t>(length), 0);
        const int32_t got = reference.readRun(image.index, at, range, referenceBytes.data(), length);
        require(got == run.delivered, what, "delivers another count than the reference");
        require(got != run.delivered || std::memcmp(referenceBytes.data(), buffer.data(), static_cast<size_t>(got)) == 0,
                what, "delivers other bytes than the reference");
    }

    // Only the first failure is kept, so the checks that still run after it cannot replace the
    // message. The message reads "what: detail", or just what when there is no detail.
    void require(bool holds, const char* what, const char* detail = nullptr)
    {
        if (!holds && fault.empty()) {
            fault = detail != nullptr ? std::string(what) + ": " + detail : what;
        }
    }

    ByteSource source;
    D88Reader reader;
    ReferenceReader reference;
    GuardedBuffer buffer;
    std::vector<uint8_t> referenceBytes;  // the reference's bytes, kept to spare an allocation a comparison
    std::string fault;
};

}  // namespace

// An empty result means both readers agreed on everything that was walked.
std::string walkBytes(const uint8_t* bytes, size_t size)
{
    return Walker(bytes, size).run();
}
