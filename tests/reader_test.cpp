// The reader on bytes in memory and on files: the image scan, every lookup
// status, runs, the track walks and their limit, and opening only regular files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "d88/d88_reader.h"
#include "d88/input_file.h"
#include "testsupport/d88_fixture.h"
#include "testsupport/memory_reader.h"
#include "testsupport/reader_walk.h"
#include "testsupport/tool_runner.h"

namespace {

// Wraps the bytes in a MemoryReader on the heap; the tests reach the D88Reader through its reader
// member and keep the pointer alive while they use headers and walks taken from it.
std::unique_ptr<MemoryReader> open(const Bytes& bytes)
{
    return std::make_unique<MemoryReader>(bytes);
}

// Builds a sector ID from cylinder, head, record number and size code; the size code defaults to
// 1, which sectorSizeForCode maps to 256 bytes, the data size most records here carry.
constexpr SectorId id(uint8_t c, uint8_t h, uint8_t r, uint8_t n = 1)
{
    return SectorId{c, h, r, n};
}

TEST(LittleEndianTest, AssemblesBytesWhateverTheHostOrder)
{
    struct Case {
        uint8_t bytes[4];
        uint16_t le16;
        int32_t le32;
    };
    // Each row gives four bytes and the values expected from reading them little-endian: 34 12 78
    // 56 gives 0x1234 as 16 bits and 0x56781234 as 32, and a top byte of 0x80 or 0xFF shows the
    // 32-bit read comes back signed (INT32_MIN, -1) while the 16-bit read of the same bytes stays
    // unsigned.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0x0000, 0},
        {{0x34, 0x12, 0x78, 0x56}, 0x1234, 0x56781234},
        {{0xB0, 0x02, 0x00, 0x00}, 688, 688},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFF, INT32_MAX},
        {{0x00, 0x00, 0x00, 0x80}, 0x0000, INT32_MIN},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLE16(c.bytes), c.le16);
        EXPECT_EQ(readLE32(c.bytes), c.le32);
    }
}


TEST(SectorSizeTest, RefusesCodesWithoutAPositive32BitLength)
{
    // Sizes double with each code from 128 for code 0, so code 23 gives 128 << 23 = 1 << 30; code
    // 24 would need 1 << 31, which no positive int32 holds, so it and every larger or negative
    // code yield 0, which the run test below reports as SizeCodeUnusable.
    EXPECT_EQ(sectorSizeForCode(0), 128);
    EXPECT_EQ(sectorSizeForCode(1), 256);
    EXPECT_EQ(sectorSizeForCode(23), 1 << 30);
    EXPECT_EQ(sectorSizeForCode(24), 0);
    EXPECT_EQ(sectorSizeForCode(200), 0);
    EXPECT_EQ(sectorSizeForCode(-1), 0);
}

TEST(ImageScanTest, FindsImagesEndToEndWithinTheLimits)
{
    const Bytes one = D88ImageBuilder().build();
    D88ImageBuilder zero;
    // A disk size of 0 makes each next image start where the current one does, so the scan keeps
    // finding the same image at offset 0 until kMaxImages stops it.
    zero.overrideDiskSize(0);
    D88ImageBuilder tooFar;
    // INT32_MAX as disk size pushes the next offset past what 31 bits hold; the image itself still
    // counts but the scan goes no further.
    tooFar.overrideDiskSize(INT32_MAX);
    D88ImageBuilder back;
    // A disk size of minus the first image's length points the second image back at offset 0, so
    // the scan alternates between the two offsets until the image limit ends it.
    back.overrideDiskSize(-static_cast<int32_t>(one.size()));
    Bytes partial = concatenate({one, one});
    // One byte fewer than a header after two whole images leaves a tail the scan must not count as
    // a third image.
    partial.resize(partial.size() + kImageHeaderSize - 1);
    struct Case {
        const char* why;
        Bytes bytes;
        int32_t images;
        int64_t lastOffset;
    };
    const Case cases[] = {
        {"an empty file holds no image", {}, 0, -1},
        {"a file shorter than a header holds none", Bytes(kImageHeaderSize - 1), 0, -1},
        {"two images, then a partial header that is not one", partial, 2, static_cast<int64_t>(one.size())},
        {"disk size 0 finds the same image up to the limit", zero.build(), kMaxImages, 0},
        {"a next offset past 31 bits ends the scan", concatenate({one, tooFar.build()}), 2,
         static_cast<int64_t>(one.size())},
        {"a negative disk size steps back, within the limit", concatenate({one, back.build()}), kMaxImages,
         static_cast<int64_t>(one.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto opened = open(c.bytes);
        // ASSERT stops a case whose count is wrong before image() is asked for an index that may
        // not exist.
        ASSERT_EQ(opened->reader.imageCount(), c.images);
        if (c.images > 0) {
            // Only the last image's offset is checked, which shows where the scan's final step
            // landed.
            EXPECT_EQ(opened->reader.image(c.images - 1).offset, c.lastOffset);
        }
    }
}

TEST(ImageScanTest, ReadsNameMediaAndTrackTableOnce)
{
    D88ImageBuilder image;
    // The name is exactly sixteen characters, and track 3 is the only track added.
    image.setName("SIXTEEN BYTES!!!").setMedia(0x20).addStandardTrack(3, 'T');
    const auto opened = open(image.build());
    ASSERT_EQ(opened->reader.imageCount(), 1);
    const ImageHeader& header = opened->reader.image(0);
    EXPECT_EQ(header.name, "SIXTEEN BYTES!!!");
    EXPECT_EQ(header.media, 0x20);
    // With no other track added, track 3's records start straight after the image header.
    EXPECT_EQ(header.trackOffsets[3], kImageHeaderSize);
    EXPECT_EQ(D88Reader::trackPresence(header, 3), TrackPresence::Present);
    EXPECT_EQ(D88Reader::trackPresence(header, 2), TrackPresence::Absent);
    // Indices outside 0 to kTrackSlots - 1 report Absent instead of reading past the track table.
    EXPECT_EQ(D88Reader::trackPresence(header, kTrackSlots), TrackPresence::Absent);
    EXPECT_EQ(D88Reader::trackPresence(header, -1), TrackPresence::Absent);
}

// Each lookup status, with the bytes it delivers.
TEST(LookupTest, EveryStatusWithWhatItDelivers)
{
    // Each case builds one image, optionally truncates the file, looks up one address and checks
    // the status together with the bytes delivered and the data size the record's header declares.
    struct Case {
        const char* why;
        std::function<void(D88ImageBuilder&)> build;
        size_t cutTo;  // 0: the whole file
        SectorAddress at;
        LookupStatus status;
        int32_t delivered;
        int32_t dataSize;
    };
    // Takes the record by value and returns it with its record count replaced, leaving the
    // caller's record unchanged.
    const auto withCount = [](SectorRecord record, uint16_t count) {
        record.recordCount = count;
        return record;
    };
    // Worked sizes for the cut cases: cutting at header + sector header + 40 leaves 40 of 256 data
    // bytes, so 40 are delivered while dataSize still says 256; cutting at header + two whole
    // 256-byte sectors + 8 leaves only 8 bytes of the third header, so the search for R 5 fails
    // there with HeaderCutShort.
    const Case cases[] = {
        {"found by its ID, not its position",
         [](D88ImageBuilder& d) { d.addSector(0, sectorAt(7, 1, 9, Bytes(256, 9))).addSector(0, sectorAt(0, 0, 1, Bytes(256, 1))); },
         0, {0, id(7, 1, 9)}, LookupStatus::Found, 256, 256},
        {"the first of two equal IDs wins",
         [](D88ImageBuilder& d) { d.addSector(0, sectorAt(0, 0, 1, Bytes(256, 1))).addSector(0, sectorAt(0, 0, 1, Bytes(256, 2))); },
         0, {0, id(0, 0, 1)}, LookupStatus::Found, 256, 256},
        {"slot 0 is an absent track", [](D88ImageBuilder& d) { d.addStandardTrack(1, 'T'); }, 0,
         {0, id(0, 0, 1)}, LookupStatus::TrackAbsent, 0, 0},
        {"an index past the table is absent", [](D88ImageBuilder& d) { d.addStandardTrack(1, 'T'); }, 0,
         {kTrackSlots, id(0, 0, 1)}, LookupStatus::TrackAbsent, 0, 0},
        {"an offset beyond the disk size is outside",
         [](D88ImageBuilder& d) { d.addStandardTrack(0, 'T').overrideTrackOffset(0, 0x7FFFFFFF); }, 0,
         {0, id(0, 0, 1)}, LookupStatus::TrackOutside, 0, 0},
        {"a negative offset is outside",
         [](D88ImageBuilder& d) { d.addStandardTrack(0, 'T').overrideTrackOffset(0, -16); }, 0,
         {0, id(0, 0, 1)}, LookupStatus::TrackOutside, 0, 0},
        {"no record carries the ID", [](D88ImageBuilder& d) { d.addStandardTrack(0, 'T'); }, 0,
         {0, id(0, 0, 17)}, LookupStatus::NoSuchId, 0, 0},
        {"a record count of 0 ends the search before its record",
         [&](D88ImageBuilder& d) { d.addSector(0, withCount(sectorAt(0, 0, 1, Bytes(256)), 0)); }, 0,
         {0, id(0, 0, 1)}, LookupStatus::PastRecordCount, 0, 256},
        {"a record count of 1 ends the search, and the walk, after the first record",
         [&](D88ImageBuilder& d) {
             d.addSector(0, withCount(sectorAt(0, 0, 1, Bytes(256)), 1)).addSector(0, sectorAt(0, 0, 2, Bytes(256)));
         },
         0, {0, id(0, 0, 2)}, LookupStatus::NoSuchId, 0, 0},
        {"a record count of 1 on the second record hides the third",
         [&](D88ImageBuilder& d) {
             // The count of 1 on the second record ends the search after two records although the
             // first said 9; the third is still seen beyond the search, so its lookup reports
             // PastRecordCount with its 256-byte data size but delivers nothing.
             d.addSector(0, withCount(sectorAt(0, 0, 1, Bytes(256)), 9))
                 .addSector(0, withCount(sectorAt(0, 0, 2, Bytes(256)), 1))
                 .addSector(0, withCount(sectorAt(0, 0, 3, Bytes(256)), 9));
         },
         0, {0, id(0, 0, 3)}, LookupStatus::PastRecordCount, 0, 256},
        {"a record count of 2 lets the search reach the second",
         [&](D88ImageBuilder& d) {
             // With a count of 2 the search covers both records, so R 2 is found and its 256 bytes
             // delivered.
             d.addSector(0, withCount(sectorAt(0, 0, 1, Bytes(256)), 2)).addSector(0, sectorAt(0, 0, 2, Bytes(256, 2)));
         },
         0, {0, id(0, 0, 2)}, LookupStatus::Found, 256, 256},
        {"short data delivers what the record holds",
         [](D88ImageBuilder& d) { d.addSector(0, sectorAt(0, 0, 1, Bytes(100, 4))); }, 0, {0, id(0, 0, 1)},
         LookupStatus::DataShort, 100, 100},
        {"the file ends inside the data", [](D88ImageBuilder& d) { d.addSector(0, sectorAt(0, 0, 1, Bytes(256, 4))); },
         kImageHeaderSize + kSectorHeaderSize + 40, {0, id(0, 0, 1)}, LookupStatus::DataCutShort, 40, 256},
        {"the file ends inside a sector header before the search ends",
         [](D88ImageBuilder& d) { d.addStandardTrack(0, 'T'); }, kImageHeaderSize + 2 * (kSectorHeaderSize + 256) + 8,
         {0, id(0, 0, 5)}, LookupStatus::HeaderCutShort, 0, 0},
        {"no whole sector header at all", [](D88ImageBuilder& d) { d.addStandardTrack(0, 'T'); },
         kImageHeaderSize + 15, {0, id(0, 0, 1)}, LookupStatus::HeaderCutShort, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        D88ImageBuilder image;
        c.build(image);
        Bytes bytes = image.build();
        // cutTo of 0 keeps the whole file; any other value truncates it to that many bytes.
        if (c.cutTo > 0) {
            bytes.resize(c.cutTo);
        }
        const auto opened = open(bytes);
        ASSERT_EQ(opened->reader.imageCount(), 1);
        // 300 bytes of 0xEE with a length of 256 passed in: a lookup must leave the byte at
        // delivered, and byte 256, untouched in every case; when 256 bytes are delivered both
        // checks look at the same byte.
        Bytes buffer(300, 0xEE);
        const SectorLookup lookup = opened->reader.readSector(opened->reader.image(0), c.at, buffer.data(), 256);
        // Streaming lookupStatusName makes a failure show the actual status by name.
        EXPECT_EQ(lookup.status, c.status) << lookupStatusName(lookup.status);
        EXPECT_EQ(lookup.delivered, c.delivered);
        EXPECT_EQ(lookup.dataSize, c.dataSize);
        EXPECT_EQ(buffer[static_cast<size_t>(c.delivered)], 0xEE) << "wrote past what it delivered";
        EXPECT_EQ(buffer[256], 0xEE) << "wrote past the length given";
    }
}

TEST(RunTest, CrossesTracksInTheSectorRangeAndStopsAtTheFirstShortPiece)
{
    D88ImageBuilder image;
    // Read from track 1 R 3, a run takes R 3 and R 4 on track 1, then R 3 and R 4 on track 2 (C 1
    // H 0, as nextInRun steps head 1 on to the next cylinder).
    image.addStandardTrack(1, 'A', 3, 4).addStandardTrack(2, 'A', 3, 4).addStandardTrack(3, 'A', 3, 4);
    // Track 2's R 4 gets only 100 bytes of data, the short piece the second case runs into.
    image.setSectorData(2, 4, Bytes(100, 0x77));
    const auto opened = open(image.build());
    const ImageHeader& header = opened->reader.image(0);
    Bytes buffer(2000, 0);
    struct Case {
        const char* why;
        SectorAddress start;
        int32_t length;
        int32_t delivered;
        LookupStatus status;
        int32_t stopTrack;
        uint8_t stopR;
    };
    // Worked: from track 1 R 3, 768 bytes are three whole sectors (track 1 R 3, R 4, track 2 R 3);
    // asking 1024 reaches track 2 R 4, whose 100 bytes are not counted, so 768 are delivered and
    // the stop names track 2 R 4; from track 3 R 4 the next piece is track 4 R 3, which was never
    // added, so only 256 arrive.
    const Case cases[] = {
        {"head 1 on to head 0 of the next cylinder", {1, id(0, 1, 3)}, 768, 768, LookupStatus::Found, 1, 3},
        {"a piece cut short ends the run, uncounted", {1, id(0, 1, 3)}, 1024, 768, LookupStatus::DataShort, 2, 4},
        {"the last piece may be shorter than a sector", {1, id(0, 1, 3)}, 600, 600, LookupStatus::Found, 1, 3},
        {"a missing track ends the run", {3, id(1, 1, 4)}, 512, 256, LookupStatus::TrackAbsent, 4, 3},
        {"length 0 reads nothing", {1, id(0, 1, 3)}, 0, 0, LookupStatus::Found, 1, 3},
        {"a size code without a length reads nothing", {1, id(0, 1, 3, 40)}, 512, 0, LookupStatus::SizeCodeUnusable,
         1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case reuses the same 2000-byte buffer, so only delivered counts and stop positions
        // are checked in the loop; contents are checked once below.
        const RunResult run = opened->reader.readRun(header, c.start, {3, 4}, buffer.data(), c.length);
        EXPECT_EQ(run.delivered, c.delivered);
        EXPECT_EQ(run.stop.status, c.status) << lookupStatusName(run.stop.status);
        EXPECT_EQ(run.stoppedAt.track, c.stopTrack);
        EXPECT_EQ(run.stoppedAt.id.r, c.stopR);
    }
    // A fresh 768-byte run puts track 1 R 3 at the start and track 2 R 3 at byte 512, confirming
    // the order of pieces across the cylinder change.
    opened->reader.readRun(header, {1, id(0, 1, 3)}, {3, 4}, buffer.data(), 768);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 256), *image.sectorData(1, 3));
    EXPECT_EQ(Bytes(buffer.begin() + 512, buffer.begin() + 768), *image.sectorData(2, 3));
}

TEST(RunTest, StepsThroughTheRangeAndStopsWhereNoIdFits)
{
    struct Case {
        SectorAddress from;
        SectorRange range;
        bool steps;
        SectorAddress expected;
        const char* why;
    };
    // nextInRun advances R within the range, then from the last R moves head 0 to head 1 at the
    // first R, and from head 1 to head 0 of the next cylinder; the track index follows as cylinder
    // * 2 + head and the size code N is carried over.
    const Case cases[] = {
        {{56, id(28, 0, 7)}, {1, 16}, true, {56, id(28, 0, 8)}, "next sector on the track"},
        {{56, id(28, 0, 16)}, {1, 16}, true, {57, id(28, 1, 1)}, "head 0 to head 1"},
        {{57, id(28, 1, 16)}, {1, 16}, true, {58, id(29, 0, 1)}, "head 1 to the next cylinder"},
        {{4, id(2, 0, 5, 2)}, {3, 5}, true, {5, id(2, 1, 3, 2)}, "another range; N stays"},
        {{4, id(2, 0, 255)}, {1, 16}, false, {4, id(2, 0, 255)}, "no sector number after 255"},
        {{9, id(255, 1, 16)}, {1, 16}, false, {9, id(255, 1, 16)}, "no cylinder after 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // nextInRun changes the address in place; when it returns false the expected address
        // equals the starting one, so the address must be left as it was.
        SectorAddress at = c.from;
        EXPECT_EQ(nextInRun(at, c.range), c.steps);
        EXPECT_EQ(at.track, c.expected.track);
        EXPECT_EQ(at.id, c.expected.id);
    }
}

TEST(TrackWalkTest, TracksStartingAtTheSameByteWalkTheSameRecords)
{
    // Every image starts at the same offset (disk size 0), and two tracks of
    // the image point at the same records.
    D88ImageBuilder image;
    image.addStandardTrack(0, 'T').overrideDiskSize(0);
    Bytes bytes = image.build();
    // Track 0's offset as the builder wrote it, to compare with where each walk starts.
    const int32_t offset = readLE32(bytes.data() + kHeaderTrackTableOffset);
    // Copying the four bytes of slot 0 into slot 1 makes track 1 start at the same byte as track
    // 0.
    for (int i = 0; i < 4; ++i) {
        bytes[kHeaderTrackTableOffset + 4 + i] = bytes[kHeaderTrackTableOffset + i];
    }
    bytes[kHeaderDiskSizeOffset] = 0;
    const auto opened = open(bytes);
    // With disk size 0 every image sits at offset 0, so all kMaxImages headers are read from the
    // same bytes.
    ASSERT_EQ(opened->reader.imageCount(), kMaxImages);
    const ImageHeader& first = opened->reader.image(0);
    const ImageHeader& last = opened->reader.image(kMaxImages - 1);
    // A disk size of 0 puts every track outside the disk.
    EXPECT_EQ(opened->reader.walk(first, 0), nullptr);
    // A copy of the header with the disk size set to the file's length, so track 0 falls inside
    // the disk and can be walked.
    ImageHeader sized = first;
    sized.diskSize = static_cast<int32_t>(bytes.size());
    const TrackWalk* walk = opened->reader.walk(sized, 0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->start, static_cast<uint64_t>(offset));
    // A standard track holds 16 records, all searchable, and the search ends because a record
    // count is reached, not because the file ends.
    EXPECT_EQ(walk->records.size(), 16u);
    EXPECT_EQ(walk->searchable, 16);
    EXPECT_EQ(walk->end, SearchEnd::CountReached);
    // Track 1 shares track 0's offset, so its walk starts at the same byte.
    const TrackWalk* again = opened->reader.walk(sized, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->start, walk->start);
    // The last image's header, given the same disk size, walks the same records: its final record
    // header lies 15 times a sector header plus 256 data bytes past the start.
    ImageHeader lastSized = last;
    lastSized.diskSize = sized.diskSize;
    const TrackWalk* fromLast = opened->reader.walk(lastSized, 0);
    ASSERT_NE(fromLast, nullptr);
    EXPECT_EQ(fromLast->start, walk->start);
    EXPECT_EQ(fromLast->records.back().headerOffset, walk->start + 15 * (kSectorHeaderSize + 256));
}

TEST(TrackWalkTest, RecordsPastTheSearchGoOnUntilACountIsMet)
{
    D88ImageBuilder image;
    // Six records of 8 data bytes, each with count 5 except the second, which carries 0.
    for (int r = 1; r <= 6; ++r) {
        SectorRecord record = sectorAt(0, 0, static_cast<uint8_t>(r), Bytes(8));
        record.recordCount = r == 2 ? 0 : 5;
        image.addSector(0, record);
    }
    const auto opened = open(image.build());
    const TrackWalk* walk = opened->reader.walk(opened->reader.image(0), 0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->searchable, 1);  // the count of 0 on the second record ends the search
    // The walk still lists the second record, the one whose count ended the search, though it is
    // not searchable.
    EXPECT_EQ(walk->records.size(), 2u);
    EXPECT_EQ(walk->end, SearchEnd::CountZero);
    // recordsPastSearch picks up after the walk's records, so it starts at R 3 and goes on while
    // no count is met.
    const std::vector<TrackRecord> past = opened->reader.recordsPastSearch(*walk);
    ASSERT_EQ(past.size(), 3u);  // the fifth record's count of 5 ends them
    EXPECT_EQ(past.front().id.r, 3);
    EXPECT_EQ(past.back().id.r, 5);
}

// A track of `records` records, none of whose counts ends a search before
// the last; the last carries lastCount.
Bytes trackOfRecords(int records, uint16_t lastCount)
{
    D88ImageBuilder image;
    for (int i = 0; i < records; ++i) {
        // IDs stay distinct beyond 255 records: record i gets C = i / 200 and R = i % 200 + 1, so
        // record 254 is C 1 R 55 and record 256 is C 1 R 57.
        SectorRecord record = sectorAt(static_cast<uint8_t>(i / 200), 0, static_cast<uint8_t>(i % 200 + 1), Bytes(256, 7));
        // 0xFFFF is beyond any record position reached here, so only the last record's count can
        // end the search.
        record.recordCount = i + 1 == records ? lastCount : 0xFFFF;
        image.addSector(0, record);
    }
    return image.build();
}

TEST(TrackWalkTest, ASearchFollowsAtMostTheRecordLimit)
{
    constexpr int kLimit = kMostRecordsPerTrack;
    struct Case {
        const char* why;
        int records;
        uint16_t lastCount;
        SearchEnd end;
        int32_t searchable;
        SectorId wanted;
        LookupStatus status;
    };
    // The last record of each track has the ID C records/200, R records%200.
    const auto idOf = [](int serial) { return id(static_cast<uint8_t>(serial / 200), 0, static_cast<uint8_t>(serial % 200 + 1)); };
    // Worked: with kLimit - 1 records, idOf(kLimit) names a record that does not exist and the
    // file ends first, so the lookup reports HeaderCutShort; with kLimit + 1 records that ID
    // exists but lies past the limit, so it reports TrackTooLong. A track that reaches the limit
    // with no count met ends as TooLong even when the file ends right there.
    const Case cases[] = {
        {"a count ends the search at the limit's last record", kLimit, kLimit, SearchEnd::CountReached, kLimit,
         idOf(kLimit - 1), LookupStatus::Found},
        {"a count of 0 at the limit's last record ends the search before it", kLimit, 0, SearchEnd::CountZero,
         kLimit - 1, idOf(kLimit - 1), LookupStatus::PastRecordCount},
        {"the file ends right after the limit's last record", kLimit, 0xFFFF, SearchEnd::TooLong, kLimit,
         idOf(kLimit - 1), LookupStatus::Found},
        {"one record more than the limit: the last is not followed", kLimit + 1, kLimit + 1, SearchEnd::TooLong,
         kLimit, idOf(kLimit), LookupStatus::TrackTooLong},
        {"a sector within the limit is found on a longer track", kLimit + 40, 0xFFFF, SearchEnd::TooLong, kLimit,
         idOf(kLimit - 1), LookupStatus::Found},
        {"one record fewer than the limit: the file ends the search", kLimit - 1, 0xFFFF, SearchEnd::FileEnds,
         kLimit - 1, idOf(kLimit), LookupStatus::HeaderCutShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes bytes = trackOfRecords(c.records, c.lastCount);
        const auto opened = open(bytes);
        const ImageHeader& image = opened->reader.image(0);
        const TrackWalk* walk = opened->reader.walk(image, 0);
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->end, c.end);
        EXPECT_EQ(walk->searchable, c.searchable);
        // However long the track, the walk never keeps more records than the limit.
        EXPECT_LE(walk->records.size(), static_cast<size_t>(kLimit));
        // Only four bytes are asked for, so a Found lookup fills just these.
        uint8_t data[4] = {};
        EXPECT_EQ(opened->reader.readSector(image, {0, c.wanted}, data, 4).status, c.status);
        EXPECT_EQ(walkBytes(bytes.data(), bytes.size()), "");
    }
}

TEST(TrackWalkTest, ARunStoppedByTheLimitSaysSo)
{
    // Records 254 and 255 of a track of 257 lie within the limit, record 256
    // (C 1 R 57) past it: a run over the three stops there and says why.
    const Bytes bytes = trackOfRecords(kMostRecordsPerTrack + 1, 0xFFFF);
    const auto opened = open(bytes);
    Bytes buffer(3 * 256, 0);
    // The range {1, 200} keeps the run on track 0: R 55, 56 and 57 of cylinder 1 follow one
    // another without a change of head.
    const RunResult run = opened->reader.readRun(opened->reader.image(0), {0, id(1, 0, 55)}, {1, 200}, buffer.data(),
                                                 3 * 256);
    EXPECT_EQ(run.delivered, 2 * 256);
    EXPECT_EQ(run.stop.status, LookupStatus::TrackTooLong);
    // The stop names the record the limit refused, R 57, not the last one read.
    EXPECT_EQ(run.stoppedAt.id.r, 57);
    EXPECT_STREQ(lookupStatusName(run.stop.status), "track-too-long");
}

// size bytes in which no two blocks of the byte source hold the same
// pattern: byte i is i * step + i / period.
Bytes patterned(size_t size, unsigned step, size_t period)
{
    Bytes bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The i / period term shifts the pattern once per period: with step 7 and period 65536,
        // byte 0 is 0 but byte 65536 is (65536 * 7 + 1) mod 256 = 1, so blocks at different
        // offsets do not repeat each other.
        bytes[i] = static_cast<uint8_t>(i * step + i / period);
    }
    return bytes;
}

// Gives each test its own scratch directory and a way to turn bytes into a file-backed ByteSource.
class InputFileTest : public ::testing::Test {
protected:
    // A byte source over a scratch file of name holding bytes; null (with
    // the test failed) when the file cannot be written or opened.
    std::unique_ptr<ByteSource> fileSource(const char* name, const Bytes& bytes)
    {
        InputFile file;
        int error = 0;
        // Writing and opening are checked together; the error filled in by open is not reported
        // here.
        if (!writeBytes(scratch.file(name), bytes) || file.open(scratch.file(name).c_str(), error) != OpenFailure::None) {
            ADD_FAILURE() << "cannot write and open " << name;
            return nullptr;
        }
        // The opened InputFile is moved into the ByteSource.
        return std::make_unique<ByteSource>(std::move(file));
    }

    ScratchDirectory scratch;
};

TEST_F(InputFileTest, OpensOnlyRegularFilesAndSaysWhy)
{
    // A regular file, a directory and a FIFO under the scratch directory give each failure kind a
    // real target; missing names need nothing created.
    ASSERT_TRUE(writeBytes(scratch.file("image.d88"), Bytes(10, 1)));
    std::filesystem::create_directory(scratch.path() / "folder");
    ASSERT_EQ(mkfifo(scratch.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        OpenFailure failure;
        const char* reason;
    };
    const Case cases[] = {
        {scratch.file("image.d88"), OpenFailure::None, ""},
        {scratch.file("missing.d88"), OpenFailure::NoSuchFile, "no such file"},
        {"", OpenFailure::NoSuchFile, "no such file"},
        {scratch.file("folder"), OpenFailure::IsDirectory, "is a directory"},
        // A FIFO without a writer would block a plain open or read forever.
        {scratch.file("fifo"), OpenFailure::NotRegularFile, "not a regular file"},
        {"/dev/null", OpenFailure::NotRegularFile, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InputFile file;
        int error = 0;
        // open returns the failure kind and fills error; openFailureReason turns the pair into
        // text.
        EXPECT_EQ(file.open(c.path.c_str(), error), c.failure);
        EXPECT_EQ(openFailureReason(c.failure, error), c.reason);
        // Only a successful open leaves the file open.
        EXPECT_EQ(file.isOpen(), c.failure == OpenFailure::None);
    }
}

TEST_F(InputFileTest, AFileReadInBlocksGivesTheSameBytesAsMemory)
{
    // Larger than one block of the file source, with a pattern no two blocks share.
    const Bytes bytes = patterned(3 * (1 << 20) + 12345, 7, 65536);
    const std::unique_ptr<ByteSource> opened = fileSource("big", bytes);
    ASSERT_NE(opened, nullptr);
    ByteSource& source = *opened;
    EXPECT_EQ(source.size(), bytes.size());
    // Offsets near multiples of 1 << 20 and at the file's end make reads straddle or start inside
    // later blocks, and reads at and past the end must come back short or empty.
    const uint64_t offsets[] = {0, (1 << 20) - 5, 2 * (1 << 20) + 3, bytes.size() - 10, bytes.size(), bytes.size() + 5};
    for (const uint64_t offset : offsets) {
        SCOPED_TRACE(offset);
        uint8_t out[20] = {};
        const size_t got = source.read(offset, out, sizeof out);
        // 20 bytes except near the end: at size - 10 only 10 remain, and at or past the end
        // nothing.
        const size_t expected = offset < bytes.size() ? std::min<size_t>(20, bytes.size() - offset) : 0;
        ASSERT_EQ(got, expected);
        // Clamping the offset keeps the comparison pointer inside bytes when nothing was read.
        EXPECT_EQ(std::memcmp(out, bytes.data() + std::min<uint64_t>(offset, bytes.size()), got), 0);
    }
    EXPECT_FALSE(source.failed());
    // The source's count of fetched bytes may not exceed the file's length for these six small
    // reads.
    EXPECT_LE(source.bytesFetched(), 3u * (1 << 20) + 12345);
}

TEST_F(InputFileTest, BlocksThatLeftTheCacheComeBackWithTheirOwnBytes)
{
    // Far more blocks than the source keeps, read back and forth and in
    // pieces that straddle blocks: buffers that took other blocks' bytes must
    // never answer for the blocks they held before.
    const Bytes bytes = patterned(4 * (1 << 20) + 999, 31, 16384);
    const std::unique_ptr<ByteSource> opened = fileSource("many", bytes);
    ASSERT_NE(opened, nullptr);
    ByteSource& source = *opened;
    uint64_t state = 12345;
    // A 64-bit linear congruential generator seeded with 12345 gives the same offsets on every
    // run; its state shifted right by 20, taken modulo the size, picks offsets anywhere in the
    // file.
    const auto nextOffset = [&state, &bytes]() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 20) % bytes.size();
    };
    // Near the end a read returns only what is left, so the expected length is clipped to size -
    // offset.
    const auto check = [&](uint64_t offset, size_t length) {
        std::vector<uint8_t> out(length);
        const size_t got = source.read(offset, out.data(), length);
        ASSERT_EQ(got, std::min<uint64_t>(length, bytes.size() - offset));
        ASSERT_EQ(std::memcmp(out.data(), bytes.data() + offset, got), 0) << offset;
    };
    for (int round = 0; round < 3; ++round) {
        // A forward pass every 40000 bytes, a backward pass every 50000 bytes, then 500 random
        // reads; repeating this three times brings blocks back after they have been replaced.
        for (uint64_t offset = 0; offset < bytes.size(); offset += 40000) {
            check(offset, 5000);
        }
        for (uint64_t offset = bytes.size() - 1; offset > 50000; offset -= 50000) {
            check(offset, 20000);
        }
        for (int i = 0; i < 500; ++i) {
            check(nextOffset(), 3000);
        }
    }
    EXPECT_FALSE(source.failed());
}

TEST_F(InputFileTest, ReadingThroughAFileInPiecesGivesEveryByteInOrder)
{
    // Read through from start to end in pieces that straddle blocks, as a
    // walk through an image does, up to the file's end in the middle of a block.
    const Bytes bytes = patterned(1000 * 1000 + 77, 13, 4099);
    const std::unique_ptr<ByteSource> opened = fileSource("through", bytes);
    ASSERT_NE(opened, nullptr);
    ByteSource& source = *opened;
    Bytes seen;
    uint8_t piece[1000];
    // 1000-byte pieces over 1000077 bytes leave a last piece of 77 bytes while every earlier piece
    // comes back whole; pieces are appended in the order read.
    for (uint64_t offset = 0; offset < bytes.size(); offset += sizeof piece) {
        const size_t got = source.read(offset, piece, sizeof piece);
        seen.insert(seen.end(), piece, piece + got);
    }
    EXPECT_TRUE(seen == bytes);
}

TEST_F(InputFileTest, RecordsFourGibibytesApartAreNotTakenForOneAnother)
{
    // Image 1's chain runs from just below 4 GiB to 4 GiB + 688, where its
    // record has the low 32 bits of image 0's record at 688 but other bytes:
    // offsets must be worked in 64 bits all the way. The file is sparse.
    constexpr uint64_t kFourGiB = uint64_t{1} << 32;
    constexpr int32_t kLargestDisk = INT32_MAX;
    std::fstream file(scratch.file("sparse.d88"), std::ios::out | std::ios::binary);
    const auto put = [&file](uint64_t offset, const Bytes& bytes) {
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const auto header = [](int32_t trackZeroOffset) {
        Bytes bytes(kImageHeaderSize, 0);
        // Every header here claims the largest disk size, so image 1 starts at INT32_MAX and its
        // track 0 lies INT32_MAX past that.
        putLE32(bytes, kHeaderDiskSizeOffset, static_cast<uint32_t>(kLargestDisk));
        putLE32(bytes, kHeaderTrackTableOffset, static_cast<uint32_t>(trackZeroOffset));
        return bytes;
    };
    // A record with the given R, size code 1, a record count of 2 so the search covers two
    // records, and a little-endian data size; its data bytes hold fill.
    const auto record = [](uint8_t r, uint16_t dataSize, uint8_t fill) {
        Bytes bytes(kSectorHeaderSize + 256u, fill);
        std::fill(bytes.begin(), bytes.begin() + kSectorHeaderSize, 0);
        bytes[kSectorNumberOffset] = r;
        bytes[kSectorSizeCodeOffset] = 1;
        bytes[kSectorRecordCountOffset] = 2;
        bytes[kSectorDataSizeOffset] = static_cast<uint8_t>(dataSize);
        bytes[kSectorDataSizeOffset + 1] = static_cast<uint8_t>(dataSize >> 8);
        return bytes;
    };
    // Image 0's only track starts right after its header, with R 1 filled with 'A'.
    put(0, header(kImageHeaderSize));
    put(kImageHeaderSize, record(1, 256, 'A'));
    const uint64_t secondImage = kLargestDisk;
    const uint64_t secondTrack = secondImage + kLargestDisk;  // 4 GiB - 2
    put(secondImage, header(kLargestDisk));
    // The data size is chosen so the next record starts at 4 GiB + kImageHeaderSize: from 4 GiB -
    // 2, the sector header plus that data size covers kImageHeaderSize + 2 bytes.
    put(secondTrack, record(9, static_cast<uint16_t>(kFourGiB + kImageHeaderSize - secondTrack - kSectorHeaderSize), 0));
    // The record image 1 looks for, R 5 filled with 'Z', shares its low 32 offset bits with image
    // 0's R 1.
    put(kFourGiB + kImageHeaderSize, record(5, 256, 'Z'));
    file.close();
    ASSERT_FALSE(file.fail());

    InputFile input;
    int error = 0;
    ASSERT_EQ(input.open(scratch.file("sparse.d88").c_str(), error), OpenFailure::None);
    ByteSource source(std::move(input));
    D88Reader reader(source);
    // Image 0's disk size leads to image 1 at INT32_MAX; image 1's next offset, 2 * INT32_MAX, is
    // past 31 bits, so the scan stops at two.
    ASSERT_EQ(reader.imageCount(), 2);
    uint8_t sector[256];
    EXPECT_EQ(reader.readSector(reader.image(0), {0, id(0, 0, 1)}, sector, 256).status, LookupStatus::Found);
    // R 5 is the second record on image 1's track 0, after R 9; reading 'Z' rather than image 0's
    // 'A' shows the far offset was followed in full.
    const SectorLookup far = reader.readSector(reader.image(1), {0, id(0, 0, 5)}, sector, 256);
    EXPECT_EQ(far.status, LookupStatus::Found);
    EXPECT_EQ(sector[0], 'Z');
    EXPECT_EQ(sector[255], 'Z');
}

}  // namespace

namespace {

// One chain of records on track 0; every other track starts at a different
// record of it, or between records where a made-up header leads back into
// it, so that walks share records from different positions.
Bytes chainWithManyStarts(uint16_t count, int zeroCountEvery)
{
    constexpr int kRecords = 300;
    constexpr int kDataSize = 8;
    D88ImageBuilder image;
    for (int i = 0; i < kRecords; ++i) {
        // Each record's data is filled with its index, except the bytes set below.
        Bytes data(kDataSize, static_cast<uint8_t>(i));
        // Data that reads as a header whose data size leads to the next record.
        data[0] = 0;
        data[2] = static_cast<uint8_t>(i % 16 + 1);
        data[3] = 1;
        // C is the record index taken modulo 256 and R cycles 1 to 16.
        SectorRecord record = sectorAt(static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i % 16 + 1), data);
        // With zeroCountEvery 5, records 4, 9, 14 and so on carry count 0; a value of 0 turns this
        // off.
        record.recordCount = zeroCountEvery > 0 && i % zeroCountEvery == zeroCountEvery - 1 ? 0 : count;
        image.addSector(0, record);
    }
    Bytes bytes = image.build();
    const int32_t first = readLE32(bytes.data() + kHeaderTrackTableOffset);
    for (int32_t track = 1; track < kTrackSlots; ++track) {
        // Starts are spread over the chain by stepping 37 records per track modulo 300: track 1
        // starts 4 bytes into record 37, and track 2 at the header of record 74.
        const int32_t record = (track * 37) % kRecords;
        // Odd tracks start inside a record's data: 16 bytes there read as a
        // header, and bytes 14-15 of it (data size) are whatever the record holds.
        const int32_t offset = first + record * (kSectorHeaderSize + kDataSize) + (track % 2 == 1 ? 4 : 0);
        // Overwrites the track table in place, leaving track 0 at the chain's first record.
        putLE32(bytes, static_cast<size_t>(kHeaderTrackTableOffset + 4 * track), static_cast<uint32_t>(offset));
    }
    return bytes;
}

}  // namespace

TEST(TrackWalkTest, WalksFromManyStartsInOneChainAgreeWithThePlainRules)
{
    struct Case {
        uint16_t count;
        int zeroCountEvery;
        const char* why;
    };
    // The cases vary how searches end: never by a count, at fixed lengths, at scattered zero
    // counts, and after three records with zeros every fifth, which also brings records past the
    // search into play.
    const Case cases[] = {
        {65535, 0, "no count ends a search before the file does"},
        {40, 0, "each search ends 40 records on"},
        {300, 97, "counts of 0 end searches here and there"},
        {3, 5, "short searches and listings past them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes bytes = chainWithManyStarts(c.count, c.zeroCountEvery);
        EXPECT_EQ(walkBytes(bytes.data(), bytes.size()), "");
    }
}
