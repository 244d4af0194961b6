/*
 * Tests buildFileReport and its text, JSON and SVG renderings on D88 images built in memory with
 * D88ImageBuilder: recognition from the first byte of track 2 sector 1, where and why each
 * catalogue run stops, which records are marked, and how listings are shared between tracks or cut
 * by a budget. Each DiskReportTest case builds bytes, often damages them, and reads them through a
 * MemoryReader held by the fixture. reportText, reportJson and reportSvg render a finished
 * FileReport whole, while printText and printJson stream it through ReportOutput, and one test
 * checks that both ways give the same bytes. Several tests hold every rendering to reportSizeBound
 * of the input length, so that small inputs with overlapping structures give output in proportion.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include <memory>

#include "cli/text_format.h"
#include "d88/d88_reader.h"
#include "d88info/disk_report.h"
#include "d88info/report_words.h"
#include "testsupport/report_strings.h"
#include "testsupport/d88_fixture.h"
#include "testsupport/memory_reader.h"
#include "testsupport/report_shapes.h"
#include "testsupport/tool_runner.h"
#include "testsupport/xml_check.h"

namespace {

// A JSON string marked as bytes: each character U+0000 to U+00FF is one byte.
std::string bytesOf(const nlohmann::json& string)
{
    // Undoes the JSON form of a byte string. Each byte 0x80 to 0xFF is the character of the same
    // number, which UTF-8 writes as two bytes led by 0xC2 or 0xC3. Every other byte is ASCII and
    // is kept as it is.
    const std::string utf8 = string.get<std::string>();
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The lead gives the top two bits and the continuation byte gives the low six. For
        // example, C2 A0 gives (2 << 6) | 0x20 = 0xA0, and C3 A9 gives (3 << 6) | 0x29 = 0xE9. The
        // ++i consumes the continuation byte, so the loop never reads it as a byte of its own.
        if (byte == 0xC2 || byte == 0xC3) {
            bytes += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            bytes += static_cast<char>(byte);
        }
    }
    return bytes;
}

// The first byte of track 2 sector 1 that makes an image Disk A, and on the next line Disk B. The
// "another byte" case shows that 0x41 makes neither.
constexpr uint8_t kDiskASignatureByte = 0xC3;
constexpr uint8_t kDiskBSignatureByte = 0x08;

// Replaces the records of a track with the given ones.
void replaceTrack(D88ImageBuilder& disk, int track, const std::vector<SectorRecord>& sectors)
{
    // Removing the track first drops its old records, so afterwards the given records are the
    // track's only ones, in vector order.
    disk.removeTrack(track);
    for (const SectorRecord& sector : sectors) {
        disk.addSector(track, sector);
    }
}

// Track of sectors 1 to 16 at its position, with one record changed.
std::vector<SectorRecord> standardTrackWith(int track, int r, const std::function<void(SectorRecord&)>& change)
{
    std::vector<SectorRecord> sectors;
    // Builds records R 1 to 16 with C = track / 2 and H = track % 2. For example, track 18 gives C
    // 9 H 0 and track 63 gives C 31 H 1. Only the record whose R equals r is passed to change.
    for (int i = 1; i <= 16; ++i) {
        SectorRecord sector = sectorAt(static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2),
                                       static_cast<uint8_t>(i), sectorPattern('A', track, i));
        if (i == r) {
            change(sector);
        }
        sectors.push_back(sector);
    }
    return sectors;
}

class DiskReportTest : public ::testing::Test {
protected:
    FileReport reportOn(const Bytes& bytes)
    {
        // A second call in one test replaces the first MemoryReader, because buildFileReport is
        // given that reader's own member.
        opened = std::make_unique<MemoryReader>(bytes);
        // The name "image.d88" is what the text and JSON headings checked below quote.
        return buildFileReport(opened->reader, "image.d88", bytes.size());
    }

    std::unique_ptr<MemoryReader> opened;
};

// Linear search by file name. Returns nullptr when no entry has the name; every caller asserts
// against that before using the result.
const CatalogueReport* entryNamed(const ImageReport& image, const std::string& name)
{
    for (const CatalogueReport& entry : image.catalogue) {
        if (entry.file.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Looks a track up by its index in the image's track table, not by its position in tracks. The
// tracks vector holds only tracks with data: in smallDamagedDiskB, tracks[2] is track 61.
const TrackReport* trackAt(const ImageReport& image, int32_t index)
{
    for (const TrackReport& track : image.tracks) {
        if (track.index == index) {
            return &track;
        }
    }
    return nullptr;
}

TEST(MediaNameTest, NamesTheFiveKnownMediaBytes)
{
    // Only the exact values 0x00, 0x10, 0x20, 0x30 and 0x40 have names. 0x01 and 0xFF show that no
    // bits are masked off, and -1 shows that a negative value is also unknown.
    const std::pair<int32_t, const char*> cases[] = {
        {0x00, "2D"},      {0x10, "2DD"},     {0x20, "2HD"},     {0x30, "1D"},      {0x40, "1DD"},
        {0x01, "unknown"}, {0x50, "unknown"}, {0xFF, "unknown"}, {-1, "unknown"},
    };
    for (const auto& [media, name] : cases) {
        EXPECT_STREQ(mediaName(media), name) << media;
    }
}

TEST_F(DiskReportTest, CompleteDiskHasEveryEntryWhole)
{
    // An undamaged standard Disk A: 80 tracks of 16 sectors, and 19 catalogue entries, each
    // delivered to its full length.
    const FileReport report = reportOn(standardDisk('A', kDiskASignatureByte, "WHOLE").build());
    ASSERT_EQ(report.images.size(), 1u);
    const ImageReport& image = report.images[0];
    // The kind is compared as a pointer to the DiskKind that diskKindForSignature returns for the
    // byte.
    EXPECT_EQ(image.recognition.kind, diskKindForSignature(kDiskASignatureByte));
    EXPECT_EQ(image.tracks.size(), 80u);
    ASSERT_EQ(image.catalogue.size(), 19u);
    for (const CatalogueReport& entry : image.catalogue) {
        EXPECT_EQ(entry.delivered, entry.file.length) << entry.file.name;
        EXPECT_EQ(entry.outcome(), RunOutcome::Complete) << entry.file.name;
        EXPECT_EQ(entry.stop.problem, LookupStatus::Found) << entry.file.name;
    }
    for (const TrackReport& track : image.tracks) {
        EXPECT_EQ(track.sectors.size(), 16u);
        // No sector of an undamaged disk carries any mark.
        EXPECT_TRUE(std::none_of(track.sectors.begin(), track.sectors.end(),
                                 [](const SectorReport& sector) { return sector.marked(); }))
            << track.index;
    }
}

TEST_F(DiskReportTest, RecognitionVerdictsAndWhyTheSignatureIsMissing)
{
    // Field meanings: kind is null for neither disk; bytesRead is what the signature read
    // delivered; missing is the lookup status that explains a missing signature, Found when the
    // sector was read.
    struct Case {
        const char* why;
        std::function<void(D88ImageBuilder&)> damage;
        const DiskKind* kind;
        int32_t bytesRead;
        uint8_t firstByte;
        LookupStatus missing;
    };
    // Returns a damage that rewrites track 2 sector 1 with a pattern whose first byte is the given
    // value.
    const auto signature = [](uint8_t byte) {
        return [byte](D88ImageBuilder& disk) {
            Bytes data = sectorPattern('A', 2, 1);
            data[0] = byte;
            disk.setSectorData(2, 1, data);
        };
    };
    // A single byte of data is enough to decide the kind. Every failed lookup leaves 0 bytes read
    // and no kind. An offset of 0x7FFFFFF0 lies past the end of any image built here, which gives
    // TrackOutside instead of TrackAbsent.
    const Case cases[] = {
        {"Disk A", signature(0xC3), diskKindForSignature(kDiskASignatureByte), 256, 0xC3, LookupStatus::Found},
        {"Disk B", signature(0x08), diskKindForSignature(kDiskBSignatureByte), 256, 0x08, LookupStatus::Found},
        {"another byte", signature(0x41), nullptr, 256, 0x41, LookupStatus::Found},
        {"one byte is enough", [](D88ImageBuilder& disk) { disk.setSectorData(2, 1, Bytes(1, 0x08)); },
         diskKindForSignature(kDiskBSignatureByte), 1, 0x08, LookupStatus::Found},
        {"no track 2", [](D88ImageBuilder& disk) { disk.removeTrack(2); }, nullptr, 0, 0,
         LookupStatus::TrackAbsent},
        {"no sector 1 on track 2", [](D88ImageBuilder& disk) { disk.removeSector(2, 1); }, nullptr, 0, 0,
         LookupStatus::NoSuchId},
        {"signature sector with N 2",
         [](D88ImageBuilder& disk) {
             replaceTrack(disk, 2, standardTrackWith(2, 1, [](SectorRecord& sector) { sector.n = 2; }));
         },
         nullptr, 0, 0, LookupStatus::NoSuchId},
        {"record count 0 on the signature sector",
         [](D88ImageBuilder& disk) {
             replaceTrack(disk, 2, standardTrackWith(2, 1, [](SectorRecord& sector) { sector.recordCount = 0; }));
         },
         nullptr, 0, 0, LookupStatus::PastRecordCount},
        {"signature sector with no data", [](D88ImageBuilder& disk) { disk.setSectorData(2, 1, Bytes()); },
         nullptr, 0, 0, LookupStatus::DataShort},
        {"track 2 outside the disk", [](D88ImageBuilder& disk) { disk.overrideTrackOffset(2, 0x7FFFFFF0); },
         nullptr, 0, 0, LookupStatus::TrackOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case starts from the same disk built with 0x00 as its signature argument, and the
        // damage decides what track 2 sector 1 holds.
        D88ImageBuilder disk = standardDisk('A', 0x00, "VERDICT");
        c.damage(disk);
        const FileReport report = reportOn(disk.build());
        ASSERT_EQ(report.images.size(), 1u);
        const ImageReport& image = report.images[0];
        EXPECT_EQ(image.recognition.kind, c.kind);
        EXPECT_EQ(image.recognition.signatureRead.delivered, c.bytesRead);
        // firstByte is only checked when at least one byte was read.
        if (c.bytesRead > 0) {
            EXPECT_EQ(image.recognition.firstByte, c.firstByte);
        }
        EXPECT_EQ(image.signatureMissing.problem, c.missing);
        // A catalogue is read only when the image is recognised as one of the two disks.
        EXPECT_EQ(image.catalogue.empty(), c.kind == nullptr);
    }
}

// Each damage to a Disk A and the first entry it affects: what its run
// delivers and the sector and reason it stops at. The numbers are worked out
// from the catalogue by hand, not taken from the code.
TEST_F(DiskReportTest, ExplainsWhereAndWhyEachRunStops)
{
    struct Case {
        const char* why;
        std::function<void(D88ImageBuilder&)> damage;
        const char* entry;
        int32_t delivered;
        RunOutcome outcome;
        LookupStatus problem;
        int32_t track;
        int32_t r;
    };
    // ADPCM100 starts at track 62 R 1. Track 62's 16 sectors plus R 1 to R 4 of track 63 give 20 ×
    // 256 = 5120. R 1 to R 3 of track 62 give 768. A record count of 2 on the third record, or of
    // 0 on the fourth, ends the search for R 4 before R 4 is found, so both cases stop there with
    // PastRecordCount rather than NoSuchId.
    const Case cases[] = {
        {"track 74 missing", [](D88ImageBuilder& disk) { disk.removeTrack(74); }, "ADPCM106", 0,
         RunOutcome::Skipped, LookupStatus::TrackAbsent, 74, 1},
        {"sector 5 of track 63 missing", [](D88ImageBuilder& disk) { disk.removeSector(63, 5); }, "ADPCM100", 5120,
         RunOutcome::Short, LookupStatus::NoSuchId, 63, 5},
        {"the same for the entry that starts there", [](D88ImageBuilder& disk) { disk.removeSector(63, 5); },
         "ADPCM101", 0, RunOutcome::Skipped, LookupStatus::NoSuchId, 63, 5},
        {"sector 13 of track 56 holds 10 bytes", [](D88ImageBuilder& disk) { disk.setSectorData(56, 13, Bytes(10)); },
         "MUS106", 512, RunOutcome::Short, LookupStatus::DataShort, 56, 13},
        {"sector 4 of track 18 on another cylinder",
         [](D88ImageBuilder& disk) {
             replaceTrack(disk, 18, standardTrackWith(18, 4, [](SectorRecord& sector) { sector.c = 7; }));
         },
         "PCMDRV", 768, RunOutcome::Short, LookupStatus::NoSuchId, 18, 4},
        {"sector 9 of track 1 with N 2",
         [](D88ImageBuilder& disk) {
             replaceTrack(disk, 1, standardTrackWith(1, 9, [](SectorRecord& sector) { sector.n = 2; }));
         },
         "MUSDRV", 7 * 256, RunOutcome::Short, LookupStatus::NoSuchId, 1, 9},
        {"record count 2 on the third record",
         [](D88ImageBuilder& disk) {
             replaceTrack(disk, 62, standardTrackWith(62, 3, [](SectorRecord& sector) { sector.recordCount = 2; }));
         },
         "ADPCM100", 3 * 256, RunOutcome::Short, LookupStatus::PastRecordCount, 62, 4},
        {"record count 0 on the fourth record",
         [](D88ImageBuilder& disk) {
             replaceTrack(disk, 62, standardTrackWith(62, 4, [](SectorRecord& sector) { sector.recordCount = 0; }));
         },
         "ADPCM100", 3 * 256, RunOutcome::Short, LookupStatus::PastRecordCount, 62, 4},
        {"track 57 outside the disk", [](D88ImageBuilder& disk) { disk.overrideTrackOffset(57, -16); }, "MUS108", 0,
         RunOutcome::Skipped, LookupStatus::TrackOutside, 57, 1},
        {"run goes on into a missing track", [](D88ImageBuilder& disk) { disk.removeTrack(75); }, "ADPCM106",
         16 * 256, RunOutcome::Short, LookupStatus::TrackAbsent, 75, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        D88ImageBuilder disk = standardDisk('A', kDiskASignatureByte, "DAMAGED");
        c.damage(disk);
        const FileReport report = reportOn(disk.build());
        ASSERT_EQ(report.images.size(), 1u);
        const CatalogueReport* entry = entryNamed(report.images[0], c.entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->delivered, c.delivered);
        EXPECT_EQ(entry->outcome(), c.outcome);
        EXPECT_EQ(entry->stop.problem, c.problem);
        // The stop gives the track index and the ID the run looked for. C and H follow from the
        // index, for example track 63 gives C 31 H 1, and N is 1 in every case here.
        EXPECT_EQ(entry->stop.at.track, c.track);
        EXPECT_EQ(entry->stop.at.id.c, c.track / 2);
        EXPECT_EQ(entry->stop.at.id.h, c.track % 2);
        EXPECT_EQ(entry->stop.at.id.r, c.r);
        EXPECT_EQ(entry->stop.at.id.n, 1);
        // Every stop problem in the table has a non-empty description.
        EXPECT_FALSE(describeStop(entry->stop).empty());
    }
}

TEST_F(DiskReportTest, FileCutShortInsideARunAndBeforeATrack)
{
    const D88ImageBuilder disk = standardDisk('B', kDiskBSignatureByte, "CUT");
    Bytes bytes = disk.build();
    // The header and tracks 0 to 3 whole, then 100 bytes of track 4: its
    // first header and 84 bytes of that sector's data.
    bytes.resize(688 + 4 * 16 * (16 + 256) + 100);
    const FileReport report = reportOn(bytes);
    ASSERT_EQ(report.images.size(), 1u);
    const ImageReport& image = report.images[0];
    const CatalogueReport* adpcm = entryNamed(image, "ADPCM200");
    ASSERT_NE(adpcm, nullptr);
    // Tracks 2 and 3 give ADPCM200 32 whole sectors of 256 bytes. The 84 bytes of the cut sector
    // appear only in stop.delivered, not in the entry's delivered.
    EXPECT_EQ(adpcm->delivered, 8192);
    EXPECT_EQ(adpcm->stop.problem, LookupStatus::DataCutShort);
    EXPECT_EQ(adpcm->stop.at.track, 4);
    EXPECT_EQ(adpcm->stop.delivered, 84);
    EXPECT_EQ(adpcm->stop.dataSize, 256);
    const CatalogueReport* mus = entryNamed(image, "MUS200");
    ASSERT_NE(mus, nullptr);
    EXPECT_EQ(mus->delivered, 0);
    // MUS200 starts on track 61, whose first header lies past the end of the cut file.
    EXPECT_EQ(mus->stop.problem, LookupStatus::HeaderCutShort);
    const TrackReport* cut = trackAt(image, 4);
    ASSERT_NE(cut, nullptr);
    // Track 4 lists only its one record whose header fits in the file.
    EXPECT_EQ(cut->sectors.size(), 1u);
    const TrackReport* beyond = trackAt(image, 61);
    ASSERT_NE(beyond, nullptr);
    // Track 61's offset lies in the table but its header is past the cut, so its state is
    // NoHeader.
    EXPECT_EQ(beyond->state, TrackState::NoHeader);
}

TEST_F(DiskReportTest, MarksRecordsThatRunsCannotRead)
{
    D88ImageBuilder disk;
    SectorRecord countTwo = sectorAt(3, 1, 3, Bytes(256));
    countTwo.recordCount = 2;
    SectorRecord overlong = sectorAt(3, 1, 4, Bytes(300));
    disk.addSector(7, sectorAt(3, 1, 1, Bytes(256)))
        .addSector(7, sectorAt(9, 0, 2, Bytes(256)))
        .addSector(7, countTwo)
        .addSector(7, overlong)
        .addSector(7, sectorAt(3, 1, 5, Bytes(512), 2))
        .addSector(7, sectorAt(3, 1, 6, Bytes(200)));
    const FileReport report = reportOn(disk.build());
    ASSERT_EQ(report.images.size(), 1u);
    const TrackReport* track = trackAt(report.images[0], 7);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->sectors.size(), 6u);
    struct Expected {
        bool offPosition, sizeCodeNotOne, dataSizeDiffers, unreachable;
    };
    // Track 7 is C 3 H 1. Record 2 (C 9 H 0) is off position. Record 3 claims a count of 2 but
    // carries no mark itself. Record 4 holds 300 bytes, record 5 has N 2, and record 6 holds 200
    // bytes; these last three are also unreachable by a run.
    const Expected expected[] = {
        {false, false, false, false}, {true, false, false, false}, {false, false, false, false},
        {false, false, true, true},   {false, true, false, true},  {false, false, true, true},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const SectorReport& sector = track->sectors[i];
        EXPECT_EQ(sector.offPosition, expected[i].offPosition);
        EXPECT_EQ(sector.sizeCodeNotOne, expected[i].sizeCodeNotOne);
        EXPECT_EQ(sector.dataSizeDiffers, expected[i].dataSizeDiffers);
        EXPECT_EQ(sector.unreachable, expected[i].unreachable);
        // describeMarks gives text exactly when some mark is set.
        EXPECT_EQ(describeMarks(sector, 7).empty(), !sector.marked());
    }
    // The image has no track 2 and so no signature sector, which leaves the catalogue empty.
    EXPECT_TRUE(report.images[0].catalogue.empty());
}

TEST_F(DiskReportTest, EveryLineAndElementOfAListingSaysItsOwnRecord)
{
    // Each record differs from the one before in one way: R's number of
    // digits, C, N, the data size, the record count, or whether it is
    // marked at all; each line and element says its own.
    struct Row {
        uint8_t c, r, n;
        size_t dataSize;
        uint16_t recordCount;
    };
    // Each row differs from the one before in one field. R 9 to 10 and 99 to 100 change its number
    // of digits, C goes from 9 to 8, N from 1 to 2, the data size from 256 to 10, and the record
    // count from 300 to 301 or to 0.
    const Row rows[] = {
        {3, 8, 1, 256, 300},  {3, 9, 1, 256, 300},   {3, 10, 1, 256, 300},  {3, 11, 1, 256, 301},
        {9, 99, 1, 256, 300}, {9, 100, 1, 256, 300}, {8, 101, 1, 256, 300}, {8, 5, 1, 256, 300},
        {3, 6, 1, 256, 300},  {3, 7, 1, 10, 300},    {3, 200, 1, 10, 300},  {3, 0, 1, 10, 300},
        {3, 255, 2, 512, 300}, {3, 12, 2, 512, 300}, {3, 13, 1, 256, 0},    {3, 14, 1, 256, 0},
    };
    D88ImageBuilder disk;
    for (const Row& row : rows) {
        // The fifth argument of sectorAt is N; the data size is set on its own.
        SectorRecord record = sectorAt(row.c, 1, row.r, Bytes(row.dataSize), row.n);
        record.recordCount = row.recordCount;
        disk.addSector(7, record);
    }
    const FileReport report = reportOn(disk.build());
    ASSERT_EQ(report.images.size(), 1u);
    const TrackReport* track = trackAt(report.images[0], 7);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->sectors.size(), sizeof rows / sizeof rows[0]);

    std::string expectedLines;
    for (const SectorReport& sector : track->sectors) {
        if (sector.marked()) {
            const SectorId& id = sector.record.id;
            // Unmarked records give no line. So the expected lines, joined in track order, must
            // appear in the text as one consecutive block, each giving R with "!", its ID, and the
            // note.
            expectedLines += formatted("        %d! C %d H %d R %d N %d: ", id.r, id.c, id.h, id.r, id.n) +
                             describeMarks(sector, 7) + "\n";
        }
    }
    const std::string text = reportText(report);
    EXPECT_NE(text.find(expectedLines), std::string::npos) << text;

    // With a null callback and exceptions turned off, parse returns a discarded value on malformed
    // input instead of throwing; the next line checks for that.
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    // Track 7 is the image's only track with data, so it is element 0.
    const nlohmann::json& elements = json["images"][0]["tracks"][0]["sectors"];
    ASSERT_EQ(elements.size(), track->sectors.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        const ListedRecord& record = track->sectors[i].record;
        EXPECT_EQ(elements[i]["c"].get<int>(), record.id.c);
        EXPECT_EQ(elements[i]["h"].get<int>(), record.id.h);
        EXPECT_EQ(elements[i]["r"].get<int>(), record.id.r);
        EXPECT_EQ(elements[i]["n"].get<int>(), record.id.n);
        EXPECT_EQ(elements[i]["recordCount"].get<int>(), record.recordCount);
        EXPECT_EQ(elements[i]["dataSize"].get<int>(), record.dataSize);
        EXPECT_EQ(elements[i]["marks"].empty(), !track->sectors[i].marked());
        if (track->sectors[i].marked()) {
            EXPECT_EQ(elements[i]["note"].get<std::string>(), describeMarks(track->sectors[i], 7));
        }
    }
}

// A file whose listing is far longer than the pieces a streamed report is
// written in: 60 tracks of 200 records, every one marked.
Bytes longListing()
{
    // 12,000 records with C 99, which no track's C (track / 2, at most 29) matches, so every
    // record is marked. Data sizes cycle through 0 to 6.
    D88ImageBuilder disk;
    for (int track = 0; track < 60; ++track) {
        for (int i = 0; i < 200; ++i) {
            disk.addSector(track, sectorAt(99, 0, static_cast<uint8_t>(i), Bytes(static_cast<size_t>(i % 7))));
        }
    }
    return disk.build();
}

TEST_F(DiskReportTest, StreamedReportsAreTheWholeReportsByteForByte)
{
    const FileReport report = reportOn(longListing());
    const std::string text = reportText(report);
    const std::string json = reportJson(report);
    // A text this long has to pass through many of ReportOutput's pieces.
    ASSERT_GT(text.size(), 500000u);
    ASSERT_FALSE(nlohmann::json::parse(json, nullptr, false).is_discarded());
    ScratchDirectory scratch;
    const struct {
        const char* name;
        // Either printText or printJson, each writing into the ReportOutput given.
        void (*print)(const FileReport&, ReportOutput&);
        const std::string& whole;
    } cases[] = {{"text", printText, text}, {"json", printJson, json}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file(c.name);
        std::FILE* stream = std::fopen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        ReportOutput output(stream);
        c.print(report, output);
        // finish reports whether every write succeeded, the last piece's included.
        EXPECT_TRUE(output.finish());
        ASSERT_EQ(std::fclose(stream), 0);
        Bytes written;
        ASSERT_TRUE(readBytes(path, written));
        // Compared with == inside EXPECT_TRUE, so a failure does not print two strings of half a
        // megabyte.
        EXPECT_TRUE(std::string(written.begin(), written.end()) == c.whole);
    }
}

TEST_F(DiskReportTest, AStreamThatCannotBeWrittenFailsTheReport)
{
    const FileReport report = reportOn(longListing());
    ScratchDirectory scratch;
    ASSERT_TRUE(writeBytes(scratch.file("read-only"), Bytes{}));
    // Open for reading only: every write fails, the first piece's and the rest's.
    std::FILE* stream = std::fopen(scratch.file("read-only").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ReportOutput output(stream);
    printText(report, output);
    // One failed write is enough for finish to return false.
    EXPECT_FALSE(output.finish());
    std::fclose(stream);
}

TEST_F(DiskReportTest, TracksOutsideTheDiskAndListingsThatFillUp)
{
    D88ImageBuilder disk;
    disk.addStandardTrack(0, 'T', 1, 2);
    disk.addStandardTrack(1, 'T', 1, 1);
    disk.overrideTrackOffset(1, 0x7FFFFFFF);
    for (int i = 0; i < kMaxListedRecords + 4; ++i) {
        SectorRecord sector = sectorAt(1, 0, static_cast<uint8_t>(i), Bytes(1));
        sector.recordCount = 0;
        disk.addSector(2, sector);
    }
    const FileReport report = reportOn(disk.build());
    ASSERT_EQ(report.images.size(), 1u);
    const ImageReport& image = report.images[0];
    ASSERT_EQ(image.tracks.size(), 3u);
    EXPECT_EQ(image.tracks[0].state, TrackState::Listed);
    // Track 0's two records leave its listing far from full.
    EXPECT_FALSE(image.tracks[0].listingFull);
    EXPECT_EQ(image.tracks[1].state, TrackState::OffsetOutside);
    EXPECT_TRUE(image.tracks[1].sectors.empty());
    EXPECT_EQ(image.tracks[2].sectors.size(), static_cast<size_t>(kMaxListedRecords));
    EXPECT_TRUE(image.tracks[2].listingFull);
}

// Track 61 has 257 records before the one MUS200 starts at, and no record
// count ends its search: the search stops after 256, the run finds nothing,
// and the track's line and the run's stop say why.
TEST_F(DiskReportTest, ATrackLongerThanASearchFollowsSaysSo)
{
    // 257 fillers, all R 200 and each claiming 400 records, come before the R 7 that MUS200 starts
    // at. No count ends the search, and R 7 is the 258th record, past the 256 the search follows.
    D88ImageBuilder disk;
    // 256 bytes of the Disk B signature byte make the image Disk B, so its catalogue is read.
    SectorRecord signature = sectorAt(1, 0, 1, Bytes(256, kDiskBSignatureByte));
    disk.addSector(2, signature);
    for (int i = 0; i < kMostRecordsPerTrack + 1; ++i) {
        SectorRecord filler = sectorAt(30, 1, 200, Bytes(1));
        filler.recordCount = 400;
        disk.addSector(61, filler);
    }
    SectorRecord late = sectorAt(30, 1, 7, Bytes(256));
    late.recordCount = 400;
    disk.addSector(61, late);
    const FileReport report = reportOn(disk.build());
    ASSERT_EQ(report.images.size(), 1u);
    const TrackReport* track = trackAt(report.images[0], 61);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->tooLong);
    EXPECT_TRUE(track->listingFull);
    EXPECT_EQ(track->sectors.size(), static_cast<size_t>(kMostRecordsPerTrack));
    // Track 2, with a single record, is not too long.
    EXPECT_FALSE(trackAt(report.images[0], 2)->tooLong);
    const CatalogueReport* mus = entryNamed(report.images[0], "MUS200");
    ASSERT_NE(mus, nullptr);
    EXPECT_EQ(mus->delivered, 0);
    EXPECT_EQ(mus->stop.problem, LookupStatus::TrackTooLong);
    const std::string why = "track 61 has more than 256 records, and the rest is not followed";
    EXPECT_EQ(describeStop(mus->stop), why);

    const std::string text = reportText(report);
    EXPECT_NE(text.find(" (listing stops at 256); the track has more than 256 records, and the rest is not "
                        "followed\n"),
              std::string::npos)
        << text.substr(0, 2000);
    EXPECT_NE(text.find("    MUS200        0 of   512 bytes  not written: " + why + "\n"), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    const nlohmann::json& tracks = json["images"][0]["tracks"];
    // tooLong appears in the JSON only when it is true. tracks[0] is track 2, which lacks the key;
    // tracks[1] is track 61.
    EXPECT_FALSE(tracks[0].contains("tooLong"));
    EXPECT_EQ(tracks[1]["tooLong"], true);
    EXPECT_EQ(json["images"][0]["catalogue"][0]["stop"]["problem"], "track-too-long");
    EXPECT_EQ(json["images"][0]["catalogue"][0]["stop"]["reason"], why);
}

TEST_F(DiskReportTest, RecordsAreListedOnceAndReferredToAfterwards)
{
    // Every image at offset 0 (disk size 0 steps nowhere) lists nothing of
    // its own; two tracks of the first that start at one byte share a listing.
    D88ImageBuilder disk = standardDisk('A', kDiskASignatureByte, "SAME");
    Bytes bytes = disk.build();
    for (int i = 0; i < 4; ++i) {
        // Copies track 4's four-byte offset (at table + 16) over track 5's (at table + 20), so
        // both tracks start at the same byte.
        bytes[static_cast<size_t>(kHeaderTrackTableOffset + 4 * 5 + i)] = bytes[static_cast<size_t>(kHeaderTrackTableOffset + 4 * 4 + i)];
    }
    // Two copies end to end. Image 1 starts at image 0's disk size, and its tracks match image
    // 0's.
    Bytes twice = concatenate({bytes, bytes});
    const FileReport report = reportOn(twice);
    ASSERT_EQ(report.images.size(), 2u);
    const TrackReport* shared = trackAt(report.images[0], 5);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->state, TrackState::SameAsEarlier);
    EXPECT_EQ(shared->sameAs.image, 0);
    EXPECT_EQ(shared->sameAs.track, 4);
    EXPECT_NE(reportText(report).find("the same records as image 0 track 4"), std::string::npos);

    D88ImageBuilder still = standardDisk('A', kDiskASignatureByte, "STILL");
    // With disk size 0, each next image is looked for at the same offset. The file yields
    // kMaxImages images that are all the same bytes, and image 1 on refers to image 0 through
    // sameTracksAs.
    still.overrideDiskSize(0);
    const FileReport repeated = reportOn(still.build());
    ASSERT_EQ(repeated.images.size(), static_cast<size_t>(kMaxImages));
    EXPECT_EQ(repeated.images[1].sameTracksAs, 0);
    EXPECT_TRUE(repeated.images[1].tracks.empty());
    // Each image still says what d88cut does with it.
    EXPECT_EQ(repeated.images[kMaxImages - 1].catalogue.size(), repeated.images[0].catalogue.size());
    // Because later images list no tracks, kMaxImages images stay under 40,000 bytes of text.
    EXPECT_LT(reportText(repeated).size(), 40000u);
}

// One chain of records with no data on track 0; every other track starts
// at a later record of it (the table entry is patched to point there).
Bytes chainWithLaterStarts(int records, const std::vector<std::pair<int, int>>& startOfTrack)
{
    D88ImageBuilder disk;
    for (int i = 0; i < records; ++i) {
        // R cycles 1 to 200 and the count 0xFFFF ends no walk. With no data, each record is only
        // its header, so record k lies at first + k × kSectorHeaderSize.
        SectorRecord record = sectorAt(0, 0, static_cast<uint8_t>(i % 200 + 1), Bytes{});
        record.recordCount = 0xFFFF;
        disk.addSector(0, record);
    }
    Bytes bytes = disk.build();
    const int32_t first = readLE32(bytes.data() + kHeaderTrackTableOffset);
    for (const auto& [track, record] : startOfTrack) {
        // For example, {1, 10} puts track 1 at 688 + 10 × 16 = 848, the offset the text shows for
        // track 1.
        const int32_t offset = first + record * kSectorHeaderSize;
        putLE32(bytes, static_cast<size_t>(kHeaderTrackTableOffset + 4 * track), static_cast<uint32_t>(offset));
    }
    return bytes;
}

TEST_F(DiskReportTest, AWalkThatMeetsAnEarlierListingRefersToIt)
{
    // Track 1 starts at track 0's eleventh record, so all its records are
    // listed there. Track 2 starts at record 300, past the end of track 0's
    // listing: it lists its own, and none is listed twice.
    const FileReport report = reportOn(chainWithLaterStarts(400, {{1, 10}, {2, 300}, {3, 310}}));
    ASSERT_EQ(report.images.size(), 1u);
    const ImageReport& image = report.images[0];
    const TrackReport* head = trackAt(image, 0);
    const TrackReport* inside = trackAt(image, 1);
    const TrackReport* beyond = trackAt(image, 2);
    const TrackReport* later = trackAt(image, 3);
    ASSERT_TRUE(head != nullptr && inside != nullptr && beyond != nullptr && later != nullptr);
    // Track 0's walk lists kMaxListedRecords of the 400 records. Record 10 falls inside that
    // listing, so track 1 lists nothing and refers to it. The JSON and struct index is zero-based,
    // while the text's "record 11" counts from one.
    EXPECT_EQ(head->sectors.size(), static_cast<size_t>(kMaxListedRecords));
    EXPECT_EQ(inside->state, TrackState::SameAsEarlier);
    EXPECT_EQ(inside->sameAs.track, 0);
    EXPECT_EQ(inside->sameAs.record, 10);
    EXPECT_TRUE(inside->sectors.empty());
    // Track 2 goes from record 300 to the chain's end, track 3 from 310:
    // all of track 3's records are track 2's from its eleventh on.
    EXPECT_EQ(beyond->state, TrackState::Listed);
    // Records 300 to 399.
    EXPECT_EQ(beyond->sectors.size(), 100u);
    // An image of -1 means the listing joins no earlier one; the JSON then leaves continuesAs out,
    // as checked below.
    EXPECT_EQ(beyond->continuesAs.image, -1);
    EXPECT_EQ(later->state, TrackState::SameAsEarlier);
    EXPECT_EQ(later->sameAs.track, 2);
    // 310 − 300 = 10: track 3's start is the eleventh record of track 2's listing.
    EXPECT_EQ(later->sameAs.record, 10);

    // Track 1's search, too, meets 256 records with no end.
    const std::string text = reportText(report);
    EXPECT_NE(text.find("    track   1  C  0 H 1  offset 848: the same records as image 0 track 0, from record 11 of "
                        "its listing on; the track has more than 256 records, and the rest is not followed\n"),
              std::string::npos)
        << text;
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    const nlohmann::json& tracks = json["images"][0]["tracks"];
    EXPECT_EQ(tracks[1]["sameAs"], (nlohmann::json{{"image", 0}, {"track", 0}, {"record", 10}}));
    EXPECT_FALSE(tracks[2].contains("continuesAs"));
}

TEST_F(DiskReportTest, AListingStopsWhereItMeetsAnEarlierOneAndSaysWhere)
{
    // Track 5 starts in the middle of track 4's data, where the bytes read
    // as a header whose data size leads to track 4's third record: one
    // record of its own, then track 4's from the third on.
    D88ImageBuilder disk;
    // Four records of 32 bytes each, all with count 4. Each record takes 16 + 32 = 48 bytes, so
    // the headers lie at 0, 48 and 96 from the track's start.
    for (int i = 1; i <= 4; ++i) {
        Bytes data(32, 0);
        if (i == 1) {
            // Bytes 8 to 23 read as a header whose data size leads from
            // there (record 1's header + 24) to record 3 (+ 96).
            data[8 + kSectorDataSizeOffset] = 96 - 24 - kSectorHeaderSize;
        }
        SectorRecord record = sectorAt(2, 0, static_cast<uint8_t>(i), data);
        record.recordCount = 4;
        disk.addSector(4, record);
    }
    disk.addStandardTrack(0, 'A', 1, 1);
    Bytes bytes = disk.build();
    const int32_t track4 = readLE32(bytes.data() + kHeaderTrackTableOffset + 4 * 4);
    // This is 24 bytes into track 4, byte 8 of record 1's data. The header read there has data
    // size 96 − 24 − 16 = 56, so the next header is at 24 + 16 + 56 = 96, which is record 3's.
    const int32_t inside = track4 + kSectorHeaderSize + 8;
    putLE32(bytes, static_cast<size_t>(kHeaderTrackTableOffset + 4 * 5), static_cast<uint32_t>(inside));
    const FileReport report = reportOn(bytes);
    ASSERT_EQ(report.images.size(), 1u);
    const TrackReport* joining = trackAt(report.images[0], 5);
    ASSERT_NE(joining, nullptr);
    EXPECT_EQ(joining->state, TrackState::Listed);
    EXPECT_EQ(joining->sectors.size(), 1u);
    EXPECT_EQ(joining->continuesAs.image, 0);
    EXPECT_EQ(joining->continuesAs.track, 4);
    // The index 2 counts from zero; the text checked below calls it record 3.
    EXPECT_EQ(joining->continuesAs.record, 2);
    const std::string text = reportText(report);
    EXPECT_NE(text.find(", then the same records as image 0 track 4 from record 3 of its listing on\n"),
              std::string::npos)
        << text;
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    bool found = false;
    for (const nlohmann::json& track : json["images"][0]["tracks"]) {
        if (track["index"] == 5) {
            found = true;
            EXPECT_EQ(track["continuesAs"], (nlohmann::json{{"image", 0}, {"track", 4}, {"record", 2}}));
            EXPECT_EQ(track["sectors"].size(), 1u);
        }
    }
    EXPECT_TRUE(found);
}

// Found by report_fuzzer: tracks that start at different records of one
// chain each listed up to 256 records, so that a file of a few kilobytes
// gave megabytes of report. Each record is listed once now, and there is
// at most one record for each byte of the file.
TEST_F(DiskReportTest, RegressionManyStartsInOneChainListEachRecordOnce)
{
    std::vector<std::pair<int, int>> starts;
    for (int track = 1; track < kTrackSlots; ++track) {
        // Every track slot from 1 on starts 2 × its index records into the one 400-record chain,
        // so the starts overlap each other's walks.
        starts.emplace_back(track, track * 2);
    }
    const Bytes bytes = chainWithLaterStarts(400, starts);
    const FileReport report = reportOn(bytes);
    ASSERT_EQ(report.images.size(), 1u);
    size_t listed = 0;
    for (const TrackReport& track : report.images[0].tracks) {
        listed += track.sectors.size();
    }
    // The chain has 400 records, and each is listed at most once.
    EXPECT_LE(listed, 400u);
    // The bound this regression was found against, and the one
    // report_fuzzer holds every report to now.
    const size_t foundAgainst = 40000 * 2 + 256 * bytes.size();
    EXPECT_LE(reportText(report).size(), foundAgainst);
    EXPECT_LE(reportJson(report).size(), 4 * foundAgainst);
    EXPECT_LE(reportText(report).size(), reportSizeBound(bytes.size()));
    EXPECT_LE(reportJson(report).size(), reportSizeBound(bytes.size()));
    EXPECT_LE(reportSvg(report).size(), reportSizeBound(bytes.size()));
}

// One image whose tracks start at 16 different bytes of a region of zeros:
// each reads as records of 16 bytes with a record count of 0, so the
// tracks never meet and each lists 256 records (track 0, starting late,
// lists the 100 before the file ends). 4,799 bytes hold 3,940 records, past
// the least budget of 1,024: tracks 1 to 3 list theirs whole, track 4 lists
// 156 and leaves 100, and tracks 5 to 15 are not shown. Track 16 starts
// where track 5 does: it is not shown either, and has no records of its own.
Bytes overlappingZeroTracks()
{
    constexpr size_t kSize = 4799;
    Bytes bytes(kSize, 0);
    // The disk size covers the whole file, so every offset set below lies inside the disk.
    putLE32(bytes, kHeaderDiskSizeOffset, static_cast<uint32_t>(kSize));
    // Track 0 starts at 688 + 156 × 16 = 3184. That leaves 4799 − 3184 = 1615 bytes, room for 100
    // whole 16-byte headers.
    putLE32(bytes, kHeaderTrackTableOffset, static_cast<uint32_t>(kImageHeaderSize + 156 * kSectorHeaderSize));
    for (int track = 1; track < 16; ++track) {
        // Tracks 1 to 15 start one byte apart, so their 16-byte strides never land on one
        // another's headers.
        putLE32(bytes, static_cast<size_t>(kHeaderTrackTableOffset + 4 * track),
                static_cast<uint32_t>(kImageHeaderSize + track));
    }
    putLE32(bytes, static_cast<size_t>(kHeaderTrackTableOffset + 4 * 16), static_cast<uint32_t>(kImageHeaderSize + 5));
    return bytes;
}

TEST_F(DiskReportTest, AReportThatReachesItsBudgetSaysSoAndCountsWhatItLeaves)
{
    const Bytes bytes = overlappingZeroTracks();
    const FileReport report = reportOn(bytes);
    ASSERT_EQ(report.images.size(), 1u);
    const ImageReport& image = report.images[0];
    // The budget for a file this small is the least one, 1024 entries.
    EXPECT_EQ(report.listing.entries, kLeastListingBudget);
    ASSERT_EQ(image.tracks.size(), 5u);
    // 100 + 256 + 256 + 256 + 156 = 1024, so the budget is spent exactly on track 4.
    const size_t listed[] = {100, 256, 256, 256, 156};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(image.tracks[i].sectors.size(), listed[i]) << i;
        EXPECT_EQ(image.tracks[i].unlisted, i == 4 ? 100 : 0) << i;
    }
    // Tracks 5 to 16 are left out, 12 of them. The records left out are track 4's 100 plus 256 for
    // each of tracks 5 to 15: 100 + 2816 = 2916. Track 16 adds none of its own.
    EXPECT_EQ(image.unlistedTracks, 12);
    EXPECT_EQ(report.listing.unlistedTracks, 12);
    EXPECT_EQ(report.listing.unlistedRecords, 100 + 11 * 256);

    const std::string text = reportText(report);
    const std::string expectedLines[] = {
        "\"image.d88\": 1 image\nthe listing stops at its budget of 1024 entries: 12 more tracks and 2916 more "
        "records are not listed\n\n",
        "  tracks       17 with data; ! marks a sector a run may stop at\n",
        " (100 more records are not listed: the listing budget is spent)\n",
        "    12 more tracks are not listed: the listing budget is spent\n",
    };
    for (const std::string& line : expectedLines) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["listingBudget"],
              (nlohmann::json{{"entries", 1024}, {"unlistedTracks", 12}, {"unlistedRecords", 2916}}));
    EXPECT_EQ(json["images"][0]["unlistedTracks"], 12);
    EXPECT_EQ(json["images"][0]["tracks"][4]["unlisted"], 100);
    // The unlisted key appears only for a track that left records out.
    EXPECT_FALSE(json["images"][0]["tracks"][3].contains("unlisted"));
    const std::string svg = reportSvg(report);
    EXPECT_NE(svg.find(">the listing stops at its budget of 1024 entries: 12 more tracks and 2916 more records are "
                       "not listed<"),
              std::string::npos);
    EXPECT_NE(svg.find(">12 more tracks are not listed: the listing budget is spent<"), std::string::npos);
    EXPECT_NE(svg.find("100 more records are not listed: the listing budget is spent<"), std::string::npos);
}

// 16 images of 154 tracks of 26 records, as many as 16 disks of 2HD hold,
// with no data so that the file is as small as such a file can be: a file
// that holds its records side by side is listed whole.
TEST_F(DiskReportTest, AFileOfRealSizeIsListedWhole)
{
    // 154 × 26 = 4004 records an image, 64,064 in 16 images. With no data, each record is only a
    // header, so the file is as small as that many records allow.
    D88ImageBuilder disk;
    for (int track = 0; track < 154; ++track) {
        for (int r = 1; r <= 26; ++r) {
            disk.addSector(track, sectorAt(static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2),
                                           static_cast<uint8_t>(r), Bytes{}));
        }
    }
    const Bytes one = disk.build();
    const Bytes bytes = concatenate(std::vector<Bytes>(16, one));
    const FileReport report = reportOn(bytes);
    ASSERT_EQ(report.images.size(), 16u);
    // The listing budget is not reached, so nothing says "not listed".
    EXPECT_FALSE(report.listing.reached());
    for (const ImageReport& image : report.images) {
        ASSERT_EQ(image.tracks.size(), 154u);
        EXPECT_EQ(image.unlistedTracks, 0);
        for (const TrackReport& track : image.tracks) {
            EXPECT_EQ(track.sectors.size(), 26u);
        }
    }
    EXPECT_EQ(reportText(report).find("not listed"), std::string::npos);
}

// Inputs of a few kilobytes whose 64 overlapping images make 10,000 tracks,
// each of which could take a line or a row: each form of the report stays
// in proportion.
TEST_F(DiskReportTest, OverlappingImagesKeepEveryFormWithinItsBound)
{
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "tracks outside" : "one chain");
        const Bytes bytes = imagesSixteenBytesApart(outside);
        const FileReport report = reportOn(bytes);
        ASSERT_EQ(report.images.size(), static_cast<size_t>(kMaxImages));
        EXPECT_TRUE(report.listing.reached());
        const std::string forms[] = {reportText(report), reportJson(report), reportSvg(report)};
        for (const std::string& form : forms) {
            EXPECT_LE(form.size(), reportSizeBound(bytes.size()));
        }
        // The SVG must also be well-formed XML; xmlProblem gives "" when it finds nothing wrong.
        EXPECT_EQ(xmlProblem(forms[2]), "");
    }
}

// A small Disk B whose every line of the text is pinned: ADPCM200 runs from
// track 2 into track 4, which is absent; MUS200's second sector is short.
D88ImageBuilder smallDamagedDiskB()
{
    D88ImageBuilder disk;
    // The name's five bytes include two above 0x7F, a quote and a backslash; the text below shows
    // each escaped. Media 0x10 is named 2DD.
    disk.setName(std::string("B\x82\xA0\"\\", 5)).setMedia(0x10);
    disk.addStandardTrack(2, 'B').addStandardTrack(3, 'B');
    Bytes signature = sectorPattern('B', 2, 1);
    signature[0] = kDiskBSignatureByte;
    disk.setSectorData(2, 1, signature);
    // Track 61 gets R 7 as a standard sector, then R 8 with 100 bytes and R 9 on C 31 H 0 with N 2
    // and 512 bytes.
    disk.addStandardTrack(61, 'B', 7, 7);
    disk.addSector(61, sectorAt(30, 1, 8, Bytes(100)));
    disk.addSector(61, sectorAt(31, 0, 9, Bytes(512), 2));
    disk.addStandardTrack(70, 'B', 1, 1);
    // Track 70 is outside the disk, so the text treats it as absent.
    disk.overrideTrackOffset(70, 0x7FFFFFF0);
    return disk;
}

TEST_F(DiskReportTest, TextNamesEveryShortOrSkippedEntryAndWhy)
{
    const Bytes bytes = smallDamagedDiskB().build();
    const FileReport report = reportOn(bytes);
    // Only R 8 and R 9 of track 61 get mark lines. MUS200's 256 of 512 bytes is its R 7, after
    // which R 8 is short. ADPCM200's 8192 of 14592 bytes comes from tracks 2 and 3.
    const std::string expected =
        "\"image.d88\": 1 image\n"
        "\n"
        "image 0 at offset 0\n"
        "  disk size    " + std::to_string(bytes.size()) + " bytes\n"
        "  disk name    \"B\\x82\\xA0\\\"\\\\\"\n"
        "  media        0x10 (2DD)\n"
        "  recognition  Disk B (signature byte 0x08)\n"
        "  tracks       4 with data; ! marks a sector a run may stop at\n"
        "    track   2  C  1 H 0  16 sectors  1-16\n"
        "    track   3  C  1 H 1  16 sectors  1-16\n"
        "    track  61  C 30 H 1   3 sectors  7 8! 9!\n"
        "        8! C 30 H 1 R 8 N 1: data size 100, not 256\n"
        "        9! C 31 H 0 R 9 N 2: its ID says C 31 H 0, the track is C 30 H 1; N is 2, not 1\n"
        "    track  70  C 35 H 0  offset 2147483632 lies outside the disk: treated as absent\n"
        "  catalogue    2 files of Disk B\n"
        "    MUS200      256 of   512 bytes  short, the rest is zeros: sector C 30 H 1 R 8 N 1 of track 61 "
        "holds 100 bytes, not 256\n"
        "    ADPCM200   8192 of 14592 bytes  short, the rest is zeros: track 4 is not in the image\n"
        "  d88cut writes 2 files (2 short) and skips 0\n";
    EXPECT_EQ(reportText(report), expected);
}

TEST_F(DiskReportTest, JsonCarriesTheSameFacts)
{
    const FileReport report = reportOn(smallDamagedDiskB().build());
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << reportJson(report);
    EXPECT_EQ(json["file"].get<std::string>(), "image.d88");
    EXPECT_EQ(json["imageCount"].get<int64_t>(), 1);
    const nlohmann::json& image = json["images"][0];
    EXPECT_EQ(image["offset"].get<int64_t>(), 0);
    // The name is not valid UTF-8, so it comes as characters standing for bytes, and nameBytes
    // says so.
    EXPECT_EQ(bytesOf(image["name"]), std::string("B\x82\xA0\"\\", 5));
    EXPECT_TRUE(image["nameBytes"].get<bool>());
    // "image.d88" is ASCII, so the file name needs no fileBytes flag.
    EXPECT_FALSE(json.contains("fileBytes"));
    EXPECT_EQ(image["media"].get<int64_t>(), 0x10);
    EXPECT_EQ(image["mediaName"].get<std::string>(), "2DD");
    EXPECT_EQ(image["recognition"]["disk"].get<std::string>(), "Disk B");
    EXPECT_EQ(image["recognition"]["signatureByte"].get<int64_t>(), 8);
    EXPECT_TRUE(image["recognition"]["missing"].is_null());

    const nlohmann::json& tracks = image["tracks"];
    ASSERT_EQ(tracks.size(), 4u);
    // Position 2 in the JSON array is track 61, because only tracks with data are listed.
    const nlohmann::json& track61 = tracks[2];
    EXPECT_EQ(track61["index"].get<int64_t>(), 61);
    EXPECT_EQ(track61["cylinder"].get<int64_t>(), 30);
    EXPECT_EQ(track61["head"].get<int64_t>(), 1);
    EXPECT_EQ(track61["state"].get<std::string>(), "listed");
    ASSERT_EQ(track61["sectors"].size(), 3u);
    EXPECT_EQ(track61["sectors"][0]["marks"].size(), 0u);
    EXPECT_EQ(track61["sectors"][1]["dataSize"].get<int64_t>(), 100);
    ASSERT_EQ(track61["sectors"][1]["marks"].size(), 1u);
    EXPECT_EQ(track61["sectors"][1]["marks"][0].get<std::string>(), "data-size");
    const nlohmann::json& offTrack = track61["sectors"][2];
    EXPECT_EQ(offTrack["c"].get<int64_t>(), 31);
    EXPECT_EQ(offTrack["n"].get<int64_t>(), 2);
    ASSERT_EQ(offTrack["marks"].size(), 2u);
    EXPECT_EQ(offTrack["marks"][0].get<std::string>(), "off-position");
    EXPECT_EQ(offTrack["marks"][1].get<std::string>(), "size-code");
    EXPECT_EQ(tracks[3]["state"].get<std::string>(), "offset-outside");
    EXPECT_EQ(tracks[3]["offset"].get<int64_t>(), 0x7FFFFFF0);

    const nlohmann::json& catalogue = image["catalogue"];
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0]["name"].get<std::string>(), "MUS200");
    EXPECT_EQ(catalogue[0]["length"].get<int64_t>(), 512);
    EXPECT_EQ(catalogue[0]["delivered"].get<int64_t>(), 256);
    EXPECT_EQ(catalogue[0]["outcome"].get<std::string>(), "short");
    EXPECT_EQ(catalogue[0]["stop"]["problem"].get<std::string>(), "data-short");
    EXPECT_EQ(catalogue[0]["stop"]["r"].get<int64_t>(), 8);
    EXPECT_EQ(catalogue[0]["stop"]["dataSize"].get<int64_t>(), 100);
    // The JSON reason is the same sentence describeStop gives.
    EXPECT_EQ(catalogue[0]["stop"]["reason"].get<std::string>(), describeStop(report.images[0].catalogue[0].stop));
    EXPECT_EQ(catalogue[1]["delivered"].get<int64_t>(), 8192);
    EXPECT_EQ(catalogue[1]["stop"]["problem"].get<std::string>(), "track-absent");
    EXPECT_EQ(catalogue[1]["stop"]["track"].get<int64_t>(), 4);
}

TEST_F(DiskReportTest, JsonOfADiskThatIsNeitherHasItsReasonAndNoCatalogue)
{
    D88ImageBuilder disk;
    disk.addStandardTrack(3, 'N');
    const FileReport report = reportOn(concatenate({disk.build(), Bytes(10)}));
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    const nlohmann::json& recognition = json["images"][0]["recognition"];
    EXPECT_TRUE(recognition["disk"].is_null());
    EXPECT_TRUE(recognition["signatureByte"].is_null());
    EXPECT_EQ(recognition["missing"]["problem"].get<std::string>(), "track-absent");
    // The image has only track 3, so the signature lookup misses at track 2.
    EXPECT_EQ(recognition["missing"]["track"].get<int64_t>(), 2);
    EXPECT_EQ(json["images"][0]["catalogue"].size(), 0u);
    EXPECT_NE(reportText(report).find("recognition  neither disk: no signature sector, track 2 is not in the image\n"),
              std::string::npos)
        << reportText(report);
}

TEST(JsonStringTest, TextStaysTextAndOtherBytesComeBackWhole)
{
    struct Case {
        std::string path;
        bool bytes;  // not valid UTF-8: the characters stand for bytes
    };
    // Valid UTF-8 stays text, even with multi-byte characters, control characters, and a NUL that
    // sizeof's count of the terminator keeps in the string. Overlong forms, surrogates, code
    // points past U+10FFFF and a cut-off sequence are not valid UTF-8, so they are written as
    // bytes.
    const Case cases[] = {
        {"image.d88", false},
        {"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x92\xBE.d88", false},
        {std::string("tab\there \"quoted\" back\\slash \x7F nul\0", sizeof "tab\there \"quoted\" back\\slash \x7F nul"),
         false},
        {"\x83\x66\x83\x42\x83\x58\x83\x4E.d88", true},  // Shift-JIS
        {"caf\xE9.d88", true},                               // Latin-1
        {"overlong \xC0\xAF", true},
        {"surrogate \xED\xA0\x80", true},
        {"past U+10FFFF \xF4\x90\x80\x80", true},
        {"cut short \xE3\x81", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        FileReport report;
        report.path = c.path;
        const std::string document = reportJson(report);
        const nlohmann::json json = nlohmann::json::parse(document, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << document;
        EXPECT_EQ(json.contains("fileBytes"), c.bytes);
        EXPECT_EQ(c.bytes ? bytesOf(json["file"]) : json["file"].get<std::string>(), c.path);
        if (c.bytes) {
            // In byte form the whole document is printable ASCII and newlines, so every high byte
            // was escaped.
            EXPECT_TRUE(std::all_of(document.begin(), document.end(),
                                    [](char ch) { return (ch >= 0x20 && ch < 0x7F) || ch == '\n'; }))
                << document;
        } else {
            // Text is written as it is, not as escapes.
            const auto highBytes = [](const std::string& text) {
                return std::count_if(text.begin(), text.end(), [](char ch) { return (ch & 0x80) != 0; });
            };
            // Text keeps its high bytes: the document has exactly as many as the path.
            EXPECT_EQ(highBytes(document), highBytes(c.path)) << document;
        }
    }
}

TEST_F(DiskReportTest, FileWithoutImagesSaysWhy)
{
    const FileReport report = reportOn(Bytes(100));
    EXPECT_TRUE(report.images.empty());
    // 100 bytes is fewer than the 688 of an image header, so no image is read.
    EXPECT_EQ(reportText(report),
              "\"image.d88\": not a D88 image: the input file holds 100 bytes, fewer than an image header's 688\n");
    const nlohmann::json json = nlohmann::json::parse(reportJson(report), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["imageCount"].get<int64_t>(), 0);
    // With no images, images is still present as an empty array.
    EXPECT_TRUE(json["images"].is_array());
}

}  // namespace
