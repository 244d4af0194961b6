// d88info --svg: the map is well-formed XML with a panel per image, a row per
// track and a cell per sector; each run's stop lands on the right cell; names
// stay inert; the committed README maps are current; and a real browser
// paints the cells in the colours the legend gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "d88/d88_reader.h"
#include "d88info/disk_report.h"
#include "d88info/report_words.h"
#include "testsupport/report_strings.h"
#include "testsupport/d88_fixture.h"
#include "testsupport/tool_runner.h"
#include "testsupport/xml_check.h"

namespace fs = std::filesystem;

namespace {

// The README's damaged sample: the bundled sample cut off inside track 63.
constexpr size_t kDamagedSampleLength = 277000;

// Two standard disks are joined into one file, giving a report with two images.
Bytes sampleImage()
{
    return concatenate({standardDisk('A', 0xC3, "SAMPLE DISK A").build(), standardDisk('B', 0x08, "SAMPLE DISK B").build()});
}

// The sample is truncated to kDamagedSampleLength bytes, so the image stops partway through.
Bytes damagedSample()
{
    Bytes bytes = sampleImage();
    bytes.resize(kDamagedSampleLength);
    return bytes;
}

// Only the four named entities are decoded; numeric references and any other entity pass through
// unchanged. Replaced text is not rescanned, so "&amp;lt;" becomes "&lt;". Example: for "a&lt;b",
// "&lt;" matches at i=1, i moves to 4, the loop's ++i lands on 'b', and the result is "a<b".
std::string xmlUnescaped(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
        bool replaced = false;
        for (const auto& [entity, ch] : kEntities) {
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                plain += ch;
                // The minus one is needed because the for loop's ++i adds the last step.
                i += std::char_traits<char>::length(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            plain += text[i];
        }
    }
    return plain;
}

// One <g class="..."> of the map, with its tooltip, the first rectangle and
// the first text inside it.
struct SvgGroup {
    std::string classes;
    std::string title;
    // -1 stays when the group has no rect. attribute() also gives -1 for a missing attribute.
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    std::string fill;
    std::string text;

    // The class list and the word are both padded with spaces, so "row" matches only as a whole
    // word, never inside "rows" or "arrow".
    bool is(const std::string& word) const { return (" " + classes + " ").find(" " + word + " ") != std::string::npos; }
    // Integer division: x=10 and width=15 give 17.
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// Empty is returned when open is absent or starts at or beyond limit. The search for close is not
// bounded by limit. A genuinely empty value also returns "", so callers cannot tell the two apart.
std::string between(const std::string& text, size_t from, const std::string& open, const std::string& close,
                    size_t limit)
{
    const size_t start = text.find(open, from);
    if (start == std::string::npos || start >= limit) {
        return "";
    }
    const size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? "" : text.substr(start + open.size(), end - start - open.size());
}

int attribute(const std::string& element, const std::string& name)
{
    // The leading space keeps "x" from matching the end of another attribute name such as "max".
    // atoi keeps only the leading integer, so "12.5" gives 12.
    const std::string value = between(element, 0, " " + name + "=\"", "\"", element.size());
    return value.empty() ? -1 : std::atoi(value.c_str());
}

std::vector<SvgGroup> groups(const std::string& svg)
{
    std::vector<SvgGroup> found;
    const std::string open = "<g class=\"";
    // Nested groups are matched too; each opening gets its own entry.
    for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        SvgGroup group;
        group.classes = between(svg, at, open, "\"", svg.size());
        size_t next = svg.find(open, at + 1);
        // The rect and text are searched only up to the earlier of the next group opening and the
        // first "</g>". An inner group's rect therefore does not count for the outer one.
        const size_t limit = std::min(next, svg.find("</g>", at));
        // A tooltip counts only when <title> follows the opening tag immediately. A title deeper
        // in the group is ignored.
        if (svg.compare(svg.find('>', at) + 1, 7, "<title>") == 0) {
            group.title = xmlUnescaped(between(svg, at, "<title>", "</title>", svg.size()));
        }
        // The space is prepended so that the first attribute also has a space before it for
        // attribute(). A size over 1 means a rect was found.
        const std::string rect = " " + between(svg, at, "<rect ", "/>", limit);
        if (rect.size() > 1) {
            group.x = attribute(rect, "x");
            group.y = attribute(rect, "y");
            group.width = attribute(rect, "width");
            group.height = attribute(rect, "height");
            group.fill = between(rect, 0, "fill=\"", "\"", rect.size());
        }
        // The slice runs from the end of the g opening tag to "</text>". The rfind then keeps only
        // what follows the last '>', which is the text element's content.
        group.text = xmlUnescaped(between(svg, at, ">", "</text>", limit));
        group.text = group.text.substr(group.text.rfind('>') + 1);
        found.push_back(group);
    }
    return found;
}

// Counts the groups whose class list contains the word.
int countWith(const std::vector<SvgGroup>& all, const std::string& word)
{
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&word](const SvgGroup& g) { return g.is(word); }));
}

// The group of that class whose tooltip starts with titleStart.
const SvgGroup* groupTitled(const std::vector<SvgGroup>& all, const std::string& word, const std::string& titleStart)
{
    // Returns the first match in document order, or nullptr when none matches.
    for (const SvgGroup& group : all) {
        if (group.is(word) && group.title.compare(0, titleStart.size(), titleStart) == 0) {
            return &group;
        }
    }
    return nullptr;
}

// Finds the legend group whose visible text equals the label exactly. It returns "" when none
// does, which then only matches an empty fill.
std::string keyColour(const std::vector<SvgGroup>& all, const std::string& label)
{
    for (const SvgGroup& group : all) {
        if (group.is("key") && group.text == label) {
            return group.fill;
        }
    }
    return "";
}

bool commandAvailable(const std::string& name, const fs::path& dir)
{
    // The name is passed as $0 rather than pasted into the script, so the shell never interprets
    // it.
    return runTool("sh", {"-c", "command -v \"$0\"", name}, dir).status == 0;
}

std::string readText(const fs::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class SvgMapTest : public ::testing::Test {
protected:
    // Builds the report in-process from the bytes, with no run of the tool. The label is the file
    // name the report shows.
    FileReport reportOn(const Bytes& bytes, const std::string& label = "image.d88")
    {
        ByteSource source(bytes.data(), bytes.size());
        D88Reader reader(source);
        return buildFileReport(reader, label, bytes.size());
    }

    // Checks svg with the suite's own checker, and with xmllint as well
    // where it is installed.
    void expectWellFormed(const std::string& svg)
    {
        EXPECT_EQ(xmlProblem(svg), "");
        if (!commandAvailable("xmllint", scratch.path())) {
            std::printf("xmllint is not installed (Debian libxml2-utils): well-formedness not checked\n");
            return;
        }
        ASSERT_TRUE(writeBytes(scratch.file("map.svg"), Bytes(svg.begin(), svg.end())));
        // --nonet stops xmllint from fetching anything. A pass needs both status 0 and empty
        // stderr, so warnings fail too.
        const ToolResult lint = runTool("xmllint", {"--noout", "--nonet", "map.svg"}, scratch.path());
        EXPECT_EQ(lint.status, 0) << lint.err;
        EXPECT_EQ(lint.err, "");
    }

    ScratchDirectory scratch;
};

// Nothing in the map can run or fetch anything.
void expectSelfContained(const std::string& svg)
{
    for (const char* word : {"<script", "href", "url(", "<foreignObject", "<!ENTITY", "<!DOCTYPE"}) {
        EXPECT_EQ(svg.find(word), std::string::npos) << word;
    }
    // Catches event-handler attributes such as onload=.
    EXPECT_FALSE(std::regex_search(svg, std::regex(" on[a-z]+=")));
    for (const char ch : svg) {
        const auto byte = static_cast<unsigned char>(ch);
        // Only newline and printable ASCII are allowed, so control and high bytes in names must
        // reach the map already escaped. The first bad byte ends the check.
        ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << static_cast<int>(byte);
    }
}

TEST_F(SvgMapTest, SampleHasAPanelPerImageARowPerTrackAndACellPerSector)
{
    const std::string svg = reportSvg(reportOn(sampleImage(), "sample.d88"));
    expectWellFormed(svg);
    expectSelfContained(svg);
    const std::vector<SvgGroup> all = groups(svg);
    EXPECT_EQ(countWith(all, "panel"), 2);
    // 80 rows for each image, and 16 cells in each row.
    EXPECT_EQ(countWith(all, "row"), 160);
    EXPECT_EQ(countWith(all, "lost"), 0);
    EXPECT_EQ(countWith(all, "cell"), 160 * 16);
    EXPECT_EQ(countWith(all, "missing"), 0);
    EXPECT_EQ(countWith(all, "stop"), 0);
    EXPECT_EQ(countWith(all, "key"), 19 + 2 + 2 * 5);
    EXPECT_EQ(countWith(all, "signature"), 2);
    EXPECT_NE(svg.find(">d88cut writes 19 files (0 short) and skips 0<"), std::string::npos);
    EXPECT_NE(svg.find(">d88cut writes 2 files (0 short) and skips 0<"), std::string::npos);

    // ADPCM100's last sector is ADPCM101's first: both files are named and
    // the cell shows both colours.
    ASSERT_EQ(countWith(all, "shared"), 1);
    const SvgGroup* shared = groupTitled(all, "cell", "track 63, record 5: C 31 H 1 R 5 N 1, data size 256");
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->is("shared"));
    EXPECT_NE(shared->title.find("ADPCM100 at offset 5120\nADPCM101 at offset 0"), std::string::npos);
    // The raw markup is used here because groups() keeps only the first rect's fill, while the
    // shared cell must carry both files' colours.
    const size_t sharedStart = svg.find("<title>track 63, record 5:");
    const std::string sharedCell = svg.substr(sharedStart, svg.find("</g>", sharedStart) - sharedStart);
    EXPECT_NE(sharedCell.find("fill=\"" + keyColour(all, "ADPCM100") + "\""), std::string::npos) << sharedCell;
    EXPECT_NE(sharedCell.find("fill=\"" + keyColour(all, "ADPCM101") + "\""), std::string::npos) << sharedCell;
    // A run that crosses to the next track keeps counting offsets.
    const SvgGroup* musdrvEnd = groupTitled(all, "cell", "track 1, record 16:");
    ASSERT_NE(musdrvEnd, nullptr);
    EXPECT_NE(musdrvEnd->title.find("MUSDRV at offset 3584"), std::string::npos);
    EXPECT_EQ(musdrvEnd->fill, keyColour(all, "MUSDRV"));
    // Disk B's ADPCM200 starts at the signature sector; a sector no file uses is grey.
    const SvgGroup* signatureB = nullptr;
    for (const SvgGroup& group : all) {
        // Keeps the last signature group in document order, taken to be disk B's panel.
        signatureB = group.is("signature") ? &group : signatureB;
    }
    ASSERT_NE(signatureB, nullptr);
    EXPECT_NE(signatureB->title.find("the signature sector\nADPCM200 at offset 0"), std::string::npos);
    EXPECT_EQ(signatureB->fill, keyColour(all, "ADPCM200"));
    // Dereferenced without a null check, so the cell must exist.
    EXPECT_EQ(groupTitled(all, "cell", "track 0, record 1:")->fill, keyColour(all, "in no file"));
}

// The texts of the map outside tooltips, in document order, each wrapped
// line joined to the next with a space.
std::string visibleWords(const std::string& svg, size_t from, size_t to)
{
    std::string words;
    // Stops when no "<text" remains, since npos is never below `to`. Each element's content is
    // unescaped and followed by a space.
    for (size_t at = svg.find("<text", from); at < to; at = svg.find("<text", at + 1)) {
        const size_t start = svg.find('>', at) + 1;
        words += xmlUnescaped(svg.substr(start, svg.find("</text>", start) - start)) + " ";
    }
    return words;
}

// Read without hovering: a title, the sector numbers over the slots, each
// file's number on the first sector of its run, a legend with each file's
// size and outcome, and the reason for each short or skipped file written
// out; two disks side by side within 1400 pixels.
TEST_F(SvgMapTest, TheMapReadsWithoutHovering)
{
    const std::string sample = reportSvg(reportOn(sampleImage(), "sample.d88"));
    const std::string svgTag = between(sample, 0, "<svg ", ">", sample.size());
    EXPECT_LE(attribute(svgTag, "width"), 1400);
    EXPECT_NE(sample.find(">\n<title>d88info map: &quot;sample.d88&quot;: 2 images</title>"), std::string::npos);

    const FileReport report = reportOn(damagedSample(), "damaged.d88");
    const std::string svg = reportSvg(report);
    expectWellFormed(svg);
    const std::vector<SvgGroup> all = groups(svg);
    // Builds "trk 1 2 ... 16 ", which the header texts must form in a row.
    std::string numbers = "trk ";
    for (int r = 1; r <= 16; ++r) {
        numbers += std::to_string(r) + " ";
    }
    EXPECT_NE(visibleWords(svg, 0, svg.size()).find(numbers), std::string::npos);
    const std::vector<CatalogueReport>& catalogue = report.images[0].catalogue;
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const CatalogueReport& entry = catalogue[i];
        const std::string name = entry.file.name;
        SCOPED_TRACE(name);
        // Files are numbered from 1 in catalogue order.
        const std::string number = std::to_string(i + 1);
        const SvgGroup* first = nullptr;
        // Keeps the last cell whose tooltip places this file at offset 0, which is the first
        // sector of its run.
        for (const SvgGroup& group : all) {
            if (group.is("cell") && group.title.find("\n" + name + " at offset 0") != std::string::npos) {
                first = &group;
            }
        }
        if (entry.outcome() == RunOutcome::Skipped) {
            EXPECT_EQ(first, nullptr);
        } else {
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->text, number);
        }
        const size_t key = svg.find("<g class=\"key\">");
        const size_t keyText = svg.find(">" + name + "</text>", key);
        ASSERT_NE(keyText, std::string::npos);
        // The legend text is taken from the key group holding this name up to that group's close.
        const std::string legend = visibleWords(svg, svg.rfind("<g class=\"key\">", keyText), svg.find("</g>", keyText));
        const std::string outcome = entry.outcome() == RunOutcome::Complete ? "written"
                                    : entry.outcome() == RunOutcome::Short
                                        ? "short: " + std::to_string(entry.delivered) + " read, zeros after"
                                        : "SKIPPED: not written";
        EXPECT_NE(legend.find(name + " " + number + " "), std::string::npos) << legend;
        // Two spaces separate the byte count from the outcome.
        EXPECT_NE(legend.find(std::to_string(entry.file.length) + " B  " + outcome), std::string::npos) << legend;
        if (entry.outcome() != RunOutcome::Complete) {
            const size_t summary = svg.find("<g class=\"summary\">");
            const std::string written = visibleWords(svg, summary, svg.find("</g>", summary));
            // Every short or skipped file must have its reason in the summary group, in the form
            // "NAME delivered of length bytes" followed by outcomeWords.
            const std::string reason = name + " " + std::to_string(entry.delivered) + " of " +
                                       std::to_string(entry.file.length) + " bytes " + outcomeWords(entry);
            EXPECT_NE(written.find(reason), std::string::npos) << written;
        }
    }
}

// Where each kind of stop is drawn: the cell the run asked for, the empty
// slot of a missing sector, or a row for a track that cannot be read.
TEST_F(SvgMapTest, EachRunStopsOnTheCellItAskedFor)
{
    struct Case {
        const char* what;
        std::function<void(D88ImageBuilder&)> damage;
        const char* file;
        const char* classes;  // of the group holding the stop
        const char* titleStart;
    };
    // Rebuilds track 57 with its 16 sectors at C 28 H 1 and their standard pattern. The change can
    // then alter just one sector before it is added.
    const auto withTrack57 = [](const std::function<void(SectorRecord&, int)>& change) {
        return [change](D88ImageBuilder& disk) {
            disk.removeTrack(57);
            for (int r = 1; r <= 16; ++r) {
                SectorRecord sector = sectorAt(28, 1, static_cast<uint8_t>(r), sectorPattern('A', 57, r));
                change(sector, r);
                disk.addSector(57, sector);
            }
        };
    };
    const Case cases[] = {
        {"missing sector", [](D88ImageBuilder& disk) { disk.removeSector(63, 5); }, "ADPCM100", "cell missing stop",
         "track 63 has no sector numbered 5"},
        {"short data", [](D88ImageBuilder& disk) { disk.setSectorData(56, 13, Bytes(10, 0x99)); }, "MUS106",
         "cell stop", "track 56, record 13: C 28 H 0 R 13 N 1, data size 10"},
        {"wrong N", withTrack57([](SectorRecord& sector, int r) {
             if (r == 3) {
                 sector.n = 2;
                 // The data is resized to 512 bytes to match N=2, so only the N differs from what
                 // the run asks for.
                 sector.data.resize(512);
             }
         }),
         "MUS109", "cell stop", "track 57, record 3: C 28 H 1 R 3 N 2, data size 512"},
        {"hidden by a record count",
         withTrack57([](SectorRecord& sector, int r) {
             if (r == 3) {
                 sector.recordCount = 0;
             }
         }),
         "MUS109", "cell stop",
         "track 57, record 3: C 28 H 1 R 3 N 1, data size 256"},
        {"track not in the image", [](D88ImageBuilder& disk) { disk.removeTrack(74); }, "ADPCM106", "row lost",
         "track 74 C 37 H 0: not in the image"},
        {"track outside the disk", [](D88ImageBuilder& disk) { disk.overrideTrackOffset(67, 0x7FFFFFF0); },
         "ADPCM103", "row lost", "track 67 C 33 H 1: offset 2147483632 lies outside the disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh disk for each case keeps earlier damage from carrying over.
        D88ImageBuilder disk = standardDisk('A', 0xC3, "DAMAGED");
        c.damage(disk);
        const FileReport report = reportOn(disk.build());
        ASSERT_EQ(report.images.size(), 1u);
        const std::string svg = reportSvg(report);
        expectWellFormed(svg);
        const std::vector<SvgGroup> all = groups(svg);
        const auto entry = std::find_if(report.images[0].catalogue.begin(), report.images[0].catalogue.end(),
                                        [&c](const CatalogueReport& e) { return std::string(e.file.name) == c.file; });
        ASSERT_NE(entry, report.images[0].catalogue.end());
        ASSERT_NE(entry->outcome(), RunOutcome::Complete);
        // The stop's own description must appear in the tooltip, word for word.
        const std::string reason = describeStop(entry->stop);
        const std::string words = std::string(c.file) + " stops here";
        const SvgGroup* stop = groupTitled(all, "stop", c.titleStart);
        // A lost track is drawn as a row without the "stop" class, so it is looked up by "lost"
        // instead.
        if (std::string(c.classes) == "row lost") {
            stop = groupTitled(all, "lost", c.titleStart);
        }
        ASSERT_NE(stop, nullptr);
        // Compared as the whole class string, so no extra classes are allowed.
        EXPECT_EQ(stop->classes, c.classes);
        EXPECT_NE(stop->title.find(words), std::string::npos) << stop->title;
        EXPECT_NE(stop->title.find(reason), std::string::npos) << stop->title << "\nwanted: " << reason;
        EXPECT_EQ(stop->fill, keyColour(all, "a run stops / lost"));
        // Every stop of the report is drawn once, where it happens.
        int stopsDrawn = 0;
        for (const SvgGroup& group : all) {
            for (size_t at = group.title.find(" stops here, "); at != std::string::npos;
                 at = group.title.find(" stops here, ", at + 1)) {
                ++stopsDrawn;
            }
        }
        const int stopsInReport = static_cast<int>(std::count_if(
            report.images[0].catalogue.begin(), report.images[0].catalogue.end(),
            [](const CatalogueReport& e) { return e.outcome() != RunOutcome::Complete; }));
        EXPECT_EQ(stopsDrawn, stopsInReport);
    }
}

TEST_F(SvgMapTest, HostileNamesStayInert)
{
    // The name holds XML specials, quotes, control bytes, DEL, 0xFF and a closing svg tag.
    const std::string name = std::string("<a&\"b'\x01\x1b]>\x7f\xff") + "</svg>";
    D88ImageBuilder disk = standardDisk('A', 0xC3, "");
    disk.setName(name);
    // The label carries a newline and a control byte as well.
    const std::string svg = reportSvg(reportOn(disk.build(), "in<&\"put\n\x01.d88"));
    expectWellFormed(svg);
    expectSelfContained(svg);
    // The name as the text report shows it, escaped for XML once.
    EXPECT_NE(svg.find("disk name &quot;&lt;a&amp;\\&quot;b'\\x01\\x1B]&gt;\\x7F\\xFF&lt;/sv&quot;"),
              std::string::npos)
        << svg.substr(0, 600);
    EXPECT_NE(svg.find(">&quot;in&lt;&amp;\\&quot;put\\x0A\\x01.d88&quot;: 1 image<"), std::string::npos);
    // The raw name never turns into an element.
    EXPECT_EQ(svg.find("<a"), std::string::npos);
    // The embedded "</svg>" does not end the map early.
    EXPECT_EQ(countWith(groups(svg), "panel"), 1);
}

// A track whose records were all listed for another is one bar that says
// where, not a row of empty slots; a run that stops on it is named there.
TEST_F(SvgMapTest, ATrackThatRefersBackIsOneBar)
{
    D88ImageBuilder disk = standardDisk('A', 0xC3, "SHARED");
    Bytes bytes = disk.build();
    // Track table entries are 4 bytes each, little-endian. Track 57's entry gets track 56's
    // offset, so both list the same records.
    const int32_t track56 = readLE32(bytes.data() + kHeaderTrackTableOffset + 4 * 56);
    putLE32(bytes, kHeaderTrackTableOffset + 4 * 57, static_cast<uint32_t>(track56));
    const FileReport report = reportOn(bytes);
    const std::string svg = reportSvg(report);
    expectWellFormed(svg);
    const std::vector<SvgGroup> all = groups(svg);
    ASSERT_EQ(countWith(all, "same"), 1);
    const std::string words = "offset " + std::to_string(track56) + ": the same records as image 0 track 56";
    const SvgGroup* bar = groupTitled(all, "same", "track 57 C 28 H 1: " + words);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->is("row"));
    // The label carries a leading space.
    EXPECT_EQ(bar->text, " 57");
    EXPECT_NE(bar->title.find("MUS108 stops here, 0 of 512 bytes: not written: track 57 has no sector C 28 H 1 R 1 N 1"),
              std::string::npos)
        << bar->title;
    const size_t start = svg.find("<g class=\"row same\">");
    const std::string row = svg.substr(start, svg.find("</g>", start) - start);
    // The first and last "<rect" positions are equal, so the row is a single bar.
    EXPECT_EQ(row.find("<rect"), row.rfind("<rect")) << row;
    // The bar holds the words as far as they fit; the tooltip holds them whole.
    EXPECT_NE(row.find(">" + words.substr(0, 40)), std::string::npos) << row;
    for (const SvgGroup& group : all) {
        // rfind(text, 0) == 0 means "starts with". No cell or stop may be titled for track 57's
        // own records.
        EXPECT_NE(group.title.rfind("track 57 has no sector", 0), 0u) << group.title;
        EXPECT_NE(group.title.rfind("track 57, record", 0), 0u) << group.title;
    }
    // Still 80 rows, because the shared track keeps its row as a bar.
    EXPECT_EQ(countWith(all, "row"), 80);
}

// The checker the map is held to: what it must refuse.
TEST(XmlCheckTest, RefusesWhatIsNotWellFormed)
{
    // Accepted: a declaration, both quote styles, decimal and hex character references, and an
    // empty element.
    EXPECT_EQ(xmlProblem("<?xml version=\"1.0\"?>\n<a x=\"1\" y='&lt;&#65;&#x42;'><b/>t&amp;t</a>\n"), "");
    const char* const bad[] = {
        "",
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "<a x=1/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=\"<\"/>",
        "<a>1 < 2</a>",
        "<a>&nbsp;</a>",
        "<a>AT&T</a>",
        "<a>&#;</a>",
        "<a/><b/>",
        "text<a/>",
        "<a>\x01</a>",
        "<a x=\"1\"y=\"2\"/>",
        "<!DOCTYPE a><a/>",
    };
    for (const char* document : bad) {
        // Each document must produce a non-empty problem.
        EXPECT_NE(xmlProblem(document), "") << document;
    }
}

// The README's pictures are what the tool prints now. To make them again:
// see "Maps of the disk" in README.md.
TEST_F(SvgMapTest, CommittedMapsMatchTheTool)
{
    ASSERT_TRUE(writeBytes(scratch.file("sample.d88"), sampleImage()));
    ASSERT_TRUE(writeBytes(scratch.file("damaged.d88"), damagedSample()));
    const std::pair<const char*, const char*> maps[] = {
        {"sample.d88", "doc/sample-map.svg"},
        {"damaged.d88", "doc/damaged-sample-map.svg"},
    };
    for (const auto& [input, committed] : maps) {
        SCOPED_TRACE(committed);
        // The built tool runs on the regenerated inputs, so the maps must match byte for byte.
        const ToolResult result = runTool(D88INFO_TOOL, {"--svg", input}, scratch.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // EXPECT_TRUE is used instead of EXPECT_EQ, so a failure prints only the message and not
        // both whole maps.
        EXPECT_TRUE(result.out == readText(fs::path(D88CUT_SOURCE_DIR) / committed))
            << committed << " is out of date; regenerate it as README.md says";
    }
}

// The damaged sample's map as a browser paints it: the colours at a sector
// of a complete file, at the sector where ADPCM101 stops, and in the row of
// a track that cannot be read are the ones the legend gives.
TEST_F(SvgMapTest, BrowserPaintsTheDamagedSampleInTheLegendColours)
{
    for (const char* tool : {"chromium", "convert", "timeout"}) {
        if (!commandAvailable(tool, scratch.path())) {
            // Skips at the first missing tool.
            GTEST_SKIP() << tool << " is not installed (Debian chromium, imagemagick, coreutils): not rendered";
        }
    }
    ASSERT_TRUE(writeBytes(scratch.file("damaged.d88"), damagedSample()));
    const ToolResult map = runTool(D88INFO_TOOL, {"--svg", "damaged.d88"}, scratch.path());
    ASSERT_EQ(map.status, 0);
    ASSERT_TRUE(writeBytes(scratch.file("damaged.svg"), Bytes(map.out.begin(), map.out.end())));
    const std::string svgTag = between(map.out, 0, "<svg ", ">", map.out.size());
    const int width = attribute(svgTag, "width");
    const int height = attribute(svgTag, "height");
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // With the viewBox equal to the size, map coordinates are screenshot pixels, and group
    // coordinates can be probed directly.
    ASSERT_NE(svgTag.find(" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\""),
              std::string::npos)
        << "one map pixel is one screen pixel";

    // Headless, with a profile of its own and no network, ended if it hangs.
    const fs::path profile = scratch.path() / "profile";
    fs::create_directory(profile);
    // The coreutils timeout prefix stops the browser after 120 seconds and kills it 10 seconds
    // after that if it is still running.
    const ToolResult browser = runTool(
        "chromium",
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile.string(), "--screenshot=" + scratch.file("damaged.png"),
         "--window-size=" + std::to_string(width) + "," + std::to_string(height),
         "file://" + scratch.file("damaged.svg")},
        scratch.path(), "timeout -k 10 120");
    // Success is judged by whether the screenshot exists, not by the browser's status.
    if (!fs::exists(scratch.path() / "damaged.png")) {
        GTEST_SKIP() << "chromium could not render (status " << browser.status << "): " << browser.err;
    }
    const ToolResult converted = runTool("convert", {"damaged.png", "damaged.ppm"}, scratch.path());
    if (converted.status != 0) {
        GTEST_SKIP() << "convert could not turn the PNG into a PPM: " << converted.err;
    }

    // A binary PPM: "P6", width, height, maximum value, one whitespace byte, then RGB.
    const std::string ppm = readText(scratch.path() / "damaged.ppm");
    std::istringstream header(ppm);
    std::string magic;
    int shotWidth = 0;
    int shotHeight = 0;
    int maxValue = 0;
    header >> magic >> shotWidth >> shotHeight >> maxValue;
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(maxValue, 255);
    // tellg sits just after the maximum value, and one whitespace byte follows it. For "P6\n800
    // 600\n255\n", tellg is 14, so the pixels start at 15.
    const size_t pixels = static_cast<size_t>(header.tellg()) + 1;
    ASSERT_EQ(ppm.size(), pixels + static_cast<size_t>(shotWidth) * static_cast<size_t>(shotHeight) * 3);
    const auto colourAt = [&](int x, int y) {
        // Pixels are row-major, 3 bytes each. For x=2, y=1 and width 800 the offset is pixels +
        // 802*3.
        const size_t at = pixels + (static_cast<size_t>(y) * static_cast<size_t>(shotWidth) + static_cast<size_t>(x)) * 3;
        char hex[8];
        // Eight bytes hold "#rrggbb" and its terminator. The lowercase form must match the
        // legend's fill text.
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned char>(ppm[at]),
                      static_cast<unsigned char>(ppm[at + 1]), static_cast<unsigned char>(ppm[at + 2]));
        return std::string(hex);
    };

    const std::vector<SvgGroup> all = groups(map.out);
    const SvgGroup* complete = groupTitled(all, "cell", "track 62, record 1:");
    const SvgGroup* stop = groupTitled(all, "stop", "track 63, record 8:");
    const SvgGroup* lost = groupTitled(all, "lost", "track 64 C 32 H 0:");
    ASSERT_NE(complete, nullptr);
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(stop->title.find("ADPCM101 stops here"), std::string::npos);
    const std::string fileColour = keyColour(all, "ADPCM100");
    const std::string warningColour = keyColour(all, "a run stops / lost");
    // The colours must differ, or the probes could not tell a stop from a complete file.
    ASSERT_NE(fileColour, warningColour);
    struct Probe {
        const char* what;
        int x;
        int y;
        std::string colour;
    };
    const Probe probes[] = {
        {"ADPCM100's first sector", complete->centreX(), complete->centreY(), fileColour},
        {"where ADPCM101 stops", stop->centreX(), stop->centreY(), warningColour},
        // The band's first cell width carries no words.
        {"track 64, which cannot be read", lost->x + 8, lost->centreY(), warningColour},
        {"the background", width - 2, 2, "#ffffff"},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        // The bounds are checked before colourAt indexes the buffer.
        ASSERT_LT(probe.x, shotWidth);
        ASSERT_LT(probe.y, shotHeight);
        EXPECT_EQ(colourAt(probe.x, probe.y), probe.colour) << "at " << probe.x << "," << probe.y;
    }
}

}  // namespace
