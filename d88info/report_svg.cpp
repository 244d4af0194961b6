// d88info's picture of a file: one SVG panel per image, one row per track,
// each record a cell coloured by the catalogue file its sector feeds. It is
// drawn from the report model alone, the places of the runs' sectors and
// stops included; every name reaches the document as text with its controls
// escaped, then escaped for XML, and the document holds no script and no
// reference to anything outside it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/display_text.h"
#include "cli/text_format.h"
#include "d88info/report_printers.h"
#include "d88info/report_words.h"

namespace {

// Geometry, in pixels, chosen so that two panels of 80 tracks sit side by
// side on a screen 1400 pixels wide. Text is monospace: 11 pixels for
// headings (about 7 a character), 10 for the column beside the grid, 8 for
// the numbers in the cells and over the slots.
constexpr int kMargin = 10;
constexpr int kLineHeight = 15;
constexpr int kCharWidth = 7;
constexpr int kColumnLineHeight = 13;
constexpr int kColumnCharWidth = 6;
constexpr int kSmallCharWidth = 5;
constexpr int kLabelWidth = 24;  // the track numbers left of the grid
constexpr int kCellWidth = 15;
constexpr int kCellHeight = 10;
constexpr int kCellPitch = kCellWidth + 1;
constexpr int kRowPitch = kCellHeight + 1;
constexpr int kExtraGap = 6;   // between slot 16 and the records outside the slots
constexpr int kColumnGap = 16; // between the grid and the column beside it
constexpr int kColumnChars = 52;
constexpr int kPanelGap = 24;
constexpr int kPanelsPerLine = 2;
constexpr int kSlotCount = kCatalogueSectorRange.last - kCatalogueSectorRange.first + 1;
constexpr int kBandWidth = kSlotCount * kCellPitch - 1;
// The words a band holds: 8-pixel monospace is a little under 5 pixels a character.
constexpr int kBandChars = 50;

// Catalogue files take these in turn; none is close to the warning colour.
const char* const kFilePalette[] = {
    "#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#aec7e8", "#98df8a",
    "#c5b0d5", "#c49c94", "#f7b6d2", "#dbdb8d", "#9edae5", "#393b79", "#637939", "#8c6d31", "#7b4173", "#3182bd",
};
constexpr int kPaletteSize = static_cast<int>(sizeof kFilePalette / sizeof kFilePalette[0]);
const char kNoFileColour[] = "#e6e6e6";
const char kWarningColour[] = "#ff2020";
const char kPlaceholderColour[] = "#ffffff";
const char kReferenceColour[] = "#f4f4f4";

const char* fileColour(int fileIndex)
{
    return kFilePalette[fileIndex % kPaletteSize];
}

// Black or white, whichever reads better on the file's colour.
const char* labelColour(int fileIndex)
{
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    std::sscanf(fileColour(fileIndex), "#%2x%2x%2x", &red, &green, &blue);
    return 299 * red + 587 * green + 114 * blue > 150000 ? "#000000" : "#ffffff";
}

// words cut into lines of at most width characters, at spaces where it can.
std::vector<std::string> wrapped(const std::string& words, size_t width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (words.size() - start > width) {
        size_t cut = words.rfind(' ', start + width);
        if (cut == std::string::npos || cut <= start) {
            cut = start + width;
        }
        lines.push_back(words.substr(start, cut - start));
        start = cut < words.size() && words[cut] == ' ' ? cut + 1 : cut;
    }
    lines.push_back(words.substr(start));
    return lines;
}

// words shortened to width characters, "..." saying that some are left out.
std::string shortened(const std::string& words, size_t width)
{
    return words.size() <= width ? words : words.substr(0, width - 3) + "...";
}

// Names and paths as display_text shows them in UTF-8 (valid UTF-8 with no
// control), then made safe as XML character data or attribute values.
void appendXmlEscaped(std::string& out, const std::string& text)
{
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (byte == '\n' || (byte >= 0x20 && byte != 0x7F)) {
                out += ch;
            } else {
                appendFormatted(out, "\\x%02X", static_cast<unsigned>(byte));
            }
        }
    }
}

// What the catalogue makes of one cell: the files it feeds (catalogue index,
// offset in the file) and the runs that stop at it.
struct CellUse {
    std::vector<std::pair<int, int32_t>> feeds;
    std::vector<int> stops;
    bool empty() const { return feeds.empty() && stops.empty(); }
};

// The model's run marks of one image, gathered by the cell or row they fall on.
class ImageUses {
public:
    explicit ImageUses(const ImageReport& image)
    {
        for (const RunMark& mark : image.runMarks) {
            if (mark.place == MarkPlace::Unshown) {
                continue;
            }
            CellUse& use = mark.place == MarkPlace::Absent ? absent[mark.track]
                                                            : cells[Key{mark.track, mark.place, mark.index}];
            if (mark.offset == kStopMark) {
                use.stops.push_back(mark.file);
            } else {
                use.feeds.emplace_back(mark.file, mark.offset);
            }
        }
    }

    const CellUse& of(int32_t track, MarkPlace place, int32_t index) const
    {
        const auto found = cells.find(Key{track, place, index});
        return found != cells.end() ? found->second : kUnused;
    }
    const CellUse& row(int32_t track) const { return of(track, MarkPlace::Row, 0); }

    // Runs that stop at tracks the image does not have, by track.
    std::map<int32_t, CellUse> absent;

private:
    using Key = std::tuple<int32_t, MarkPlace, int32_t>;
    std::map<Key, CellUse> cells;
    static const CellUse kUnused;
};

const CellUse ImageUses::kUnused{};

std::string stopLine(const CatalogueReport& entry)
{
    return formatted("%s stops here, %d of %d bytes: ", entry.file.name, entry.delivered, entry.file.length) +
           outcomeWords(entry);
}

// The tooltip lines a cell's uses add.
void appendUses(std::string& tip, const ImageReport& image, const CellUse& use)
{
    for (const auto& [fileIndex, offset] : use.feeds) {
        appendFormatted(tip, "\n%s at offset %d", image.catalogue[static_cast<size_t>(fileIndex)].file.name, offset);
    }
    for (const int fileIndex : use.stops) {
        tip += "\n" + stopLine(image.catalogue[static_cast<size_t>(fileIndex)]);
    }
}

// The file's line and a disk's name as the map shows them.
std::string documentLine(const FileReport& report)
{
    return fileLine(report, TextForm::Utf8);
}

std::string diskNameWords(const std::string& name)
{
    return shownDiskName(name, TextForm::Utf8);
}

// Puts the document's elements to output, or, with no output, only works
// out how large the document is: the <svg> element that opens it must say
// its size, and each panel's column must clear its grid, so the map is laid
// out twice, measured and then written.
class SvgWriter {
public:
    explicit SvgWriter(ReportOutput* destination) : output(destination) {}

    void begin(int width, int height, const std::string& title)
    {
        if (output != nullptr) {
            appendFormatted(output->text(),
                            "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                            "font-family=\"monospace\" font-size=\"11\">\n<title>",
                            width, height, width, height);
            appendXmlEscaped(output->text(), title);
            appendFormatted(output->text(), "</title>\n<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                            width, height);
        }
    }
    void end()
    {
        if (output != nullptr) {
            output->text() += "</svg>\n";
        }
    }

    void rect(int x, int y, int width, int height, const char* fill, const char* extra = "")
    {
        widen(x + width);
        if (output != nullptr) {
            appendFormatted(output->text(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"%s/>", x,
                            y, width, height, fill, extra);
        }
    }
    // Text at the headings' size, or at another whose characters are
    // charWidth wide (extra then gives the font-size).
    void text(int x, int y, const std::string& words, const char* extra = "", int charWidth = kCharWidth)
    {
        widen(x + charWidth * static_cast<int>(words.size()));
        if (output != nullptr) {
            appendFormatted(output->text(), "<text x=\"%d\" y=\"%d\"%s>", x, y, extra);
            appendXmlEscaped(output->text(), words);
            output->text() += "</text>\n";
        }
    }
    void open(const char* className, const std::string& tip = "")
    {
        if (output != nullptr) {
            appendFormatted(output->text(), "<g class=\"%s\">", className);
            if (!tip.empty()) {
                output->text() += "<title>";
                appendXmlEscaped(output->text(), tip);
                output->text() += "</title>";
            }
        }
    }
    void close()
    {
        if (output != nullptr) {
            output->text() += "</g>\n";
            output->pieceDone();
        }
    }
    bool measuring() const { return output == nullptr; }
    int right() const { return rightEdge; }
    // The right edge of what was drawn since startRegion.
    void startRegion() { regionEdge = 0; }
    int regionRight() const { return regionEdge; }

private:
    void widen(int right)
    {
        rightEdge = std::max(rightEdge, right);
        regionEdge = std::max(regionEdge, right);
    }

    ReportOutput* output;
    int rightEdge = 0;
    int regionEdge = 0;
};

const char kColumnFont[] = " font-size=\"10\"";
const char kSmallFont[] = " font-size=\"8\"";

// One panel's size, and where its column starts, from its left edge.
struct PanelSize {
    int width = 0;
    int height = 0;
    int columnX = 0;
};

// Draws one panel at a given place: its heading, then the grid of tracks on
// the left and, beside it, the legend and the reasons of the files that come
// out short or are not written.
class PanelDrawer {
public:
    PanelDrawer(SvgWriter& writer, const ImageReport& drawn, int left, int top)
        : svg(writer), image(drawn), x0(left), y(top)
    {
    }

    // Draws the panel with its column at columnX, or, measuring, right of
    // the grid; returns its size.
    PanelSize draw(int columnX)
    {
        svg.open("panel");
        drawHeading();
        const int gridTop = y;
        svg.startRegion();
        drawSlotNumbers();
        const ImageUses uses(image);
        drawRows(uses);
        if (image.unlistedTracks > 0) {
            svg.text(x0, nextLine(), unlistedTracksWords(image.unlistedTracks));
        }
        PanelSize size;
        size.columnX = svg.measuring() ? std::max(kLabelWidth + kBandWidth, svg.regionRight() - x0) + kColumnGap : columnX;
        const int gridBottom = y;
        y = gridTop;
        drawColumn(x0 + size.columnX);
        svg.close();
        size.height = std::max(y, gridBottom) - top0();
        size.width = svg.right() - x0;
        return size;
    }

private:
    int top0() const { return startY; }

    int nextLine(int height = kLineHeight)
    {
        y += height;
        return y - 4;
    }

    void drawHeading()
    {
        startY = y;
        std::string heading = formatted("image %d at offset %lld", image.index, static_cast<long long>(image.offset));
        appendFormatted(heading, ", disk name %s, media 0x%02X (%s)", diskNameWords(image.name).c_str(), image.media,
                        mediaName(image.media));
        svg.text(x0, nextLine(), heading, " font-weight=\"bold\"");
        if (image.missingBytes > 0) {
            svg.text(x0, nextLine(), cutShortWords(image.missingBytes));
        }
        svg.text(x0, nextLine(), "recognition: " + recognitionWords(image));
        if (image.sameTracksAs >= 0) {
            svg.text(x0, nextLine(),
                     "tracks " + sameTracksWords(image.sameTracksAs) + formatted(", disk size %d bytes", image.diskSize));
        } else {
            const int tracks = static_cast<int>(image.tracks.size()) + image.unlistedTracks;
            svg.text(x0, nextLine(),
                     formatted("%d %s with data, disk size %d bytes", tracks, plural(tracks, "track", "tracks"),
                               image.diskSize));
        }
        y += 4;
    }

    // The sector numbers over the slots, and "trk" over the track numbers.
    void drawSlotNumbers()
    {
        const int baseline = nextLine(12) + 2;
        svg.text(x0, baseline, "trk", kSmallFont, kSmallCharWidth);
        for (int32_t r = kCatalogueSectorRange.first; r <= kCatalogueSectorRange.last; ++r) {
            const int x = slotX(r) + (r < 10 ? 5 : 3);
            svg.text(x, baseline, std::to_string(r), kSmallFont, kSmallCharWidth);
        }
    }

    int slotX(int32_t r) const { return x0 + kLabelWidth + (r - kCatalogueSectorRange.first) * kCellPitch; }

    // The legend of the files, with their sizes and outcomes, then the
    // other keys, then what d88cut writes and why a file is short or not
    // written, all in full.
    void drawColumn(int x)
    {
        for (size_t i = 0; i < image.catalogue.size(); ++i) {
            fileKey(x, static_cast<int>(i), image.catalogue[i]);
        }
        y += image.catalogue.empty() ? 0 : 4;
        key(x, kNoFileColour, "in no file");
        key(x, kWarningColour, "a run stops / lost");
        key(x, kPlaceholderColour, "no such sector", " stroke=\"#999999\" stroke-dasharray=\"2 2\"");
        key(x, kNoFileColour, "signature sector", " stroke=\"#000000\" stroke-width=\"2\"");
        key(x, kNoFileColour, "! may stop a run", " stroke=\"#ff8c00\" stroke-width=\"2\"");
        if (image.recognition.kind != nullptr) {
            drawSummary(x);
        }
    }

    void fileKey(int x, int fileIndex, const CatalogueReport& entry)
    {
        const int top = y + 2;
        const int baseline = nextLine(kColumnLineHeight);
        const RunOutcome outcome = entry.outcome();
        svg.open("key");
        svg.rect(x, top, kCellWidth + 5, kColumnLineHeight - 3, fileColour(fileIndex),
                 outcome == RunOutcome::Skipped ? " stroke=\"#ff2020\" stroke-width=\"2\"" : "");
        svg.text(x + kCellWidth + 10, baseline, entry.file.name, kColumnFont, kColumnCharWidth);
        const std::string number = std::to_string(fileIndex + 1);
        if (svg.measuring()) {
            svg.text(x, baseline, number, kSmallFont, kSmallCharWidth);
        } else {
            svg.text(x + (number.size() == 1 ? 8 : 5), baseline - 1, number,
                     formatted("%s fill=\"%s\"", kSmallFont, labelColour(fileIndex)).c_str(), kSmallCharWidth);
        }
        std::string words = formatted("%6d B  ", entry.file.length);
        if (outcome == RunOutcome::Complete) {
            words += "written";
        } else if (outcome == RunOutcome::Short) {
            words += formatted("short: %d read, zeros after", entry.delivered);
        } else {
            words += "SKIPPED: not written";
        }
        svg.text(x + kCellWidth + 10 + 9 * kColumnCharWidth, baseline, words,
                 outcome == RunOutcome::Complete ? kColumnFont : " font-size=\"10\" font-weight=\"bold\"",
                 kColumnCharWidth);
        svg.close();
    }

    void key(int x, const char* fill, const std::string& label, const char* extra = "")
    {
        const int top = y + 2;
        const int baseline = nextLine(kColumnLineHeight);
        svg.open("key");
        svg.rect(x, top, kCellWidth + 5, kColumnLineHeight - 3, fill, extra);
        svg.text(x + kCellWidth + 10, baseline, label, kColumnFont, kColumnCharWidth);
        svg.close();
    }

    void drawSummary(int x)
    {
        svg.open("summary");
        y += 6;
        svg.text(x, nextLine(kColumnLineHeight), writesWords(image), " font-size=\"10\" font-weight=\"bold\"",
                 kColumnCharWidth);
        for (const CatalogueReport& entry : image.catalogue) {
            if (entry.outcome() == RunOutcome::Complete) {
                continue;
            }
            const std::string words =
                formatted("%s %d of %d bytes ", entry.file.name, entry.delivered, entry.file.length) +
                outcomeWords(entry);
            y += 3;
            for (const std::string& line : wrapped(words, kColumnChars)) {
                svg.text(x, nextLine(kColumnLineHeight), line, kColumnFont, kColumnCharWidth);
            }
        }
        svg.close();
    }

    void drawRows(const ImageUses& uses)
    {
        auto absent = uses.absent.begin();
        for (const TrackReport& track : image.tracks) {
            for (; absent != uses.absent.end() && absent->first < track.index; ++absent) {
                drawLostRow(absent->first, "not in the image", absent->second);
            }
            drawRow(track, uses);
        }
        for (; absent != uses.absent.end(); ++absent) {
            drawLostRow(absent->first, "not in the image", absent->second);
        }
    }

    int rowTop()
    {
        const int top = y + 1;
        y += kRowPitch;
        return top;
    }

    void rowLabel(int32_t track, int top)
    {
        svg.text(x0, top + kCellHeight - 2, formatted("%3d", track), kSmallFont, kSmallCharWidth);
    }

    std::string tipFor(int32_t track, const std::string& words, const CellUse& use) const
    {
        if (svg.measuring()) {
            return "";
        }
        std::string tip = formatted("track %d C %d H %d: ", track, track / 2, track % 2) + words;
        appendUses(tip, image, use);
        return tip;
    }

    // A band across the slots for a track whose records cannot be shown.
    void drawLostRow(int32_t track, const std::string& why, const CellUse& use)
    {
        const int top = rowTop();
        svg.open("row lost", tipFor(track, why, use));
        rowLabel(track, top);
        svg.rect(slotX(kCatalogueSectorRange.first), top, kBandWidth, kCellHeight, kWarningColour);
        // The words start a little in, so the band's colour shows plainly at its start.
        svg.text(slotX(kCatalogueSectorRange.first) + 10, top + kCellHeight - 2, shortened(why, kBandChars),
                 kSmallFont, kSmallCharWidth);
        svg.close();
    }

    // One bar for a track whose records were all listed for another: its
    // cells are drawn there.
    void drawReferenceRow(const TrackReport& track, const CellUse& use)
    {
        const int top = rowTop();
        const std::string words = trackStateWords(track);
        svg.open("row same", tipFor(track.index, words, use));
        rowLabel(track.index, top);
        svg.rect(slotX(kCatalogueSectorRange.first), top, kBandWidth, kCellHeight, kReferenceColour);
        svg.text(slotX(kCatalogueSectorRange.first) + 4, top + kCellHeight - 2, shortened(words, kBandChars),
                 kSmallFont, kSmallCharWidth);
        svg.close();
    }

    void drawRow(const TrackReport& track, const ImageUses& uses)
    {
        if (track.state == TrackState::OffsetOutside || track.state == TrackState::NoHeader) {
            drawLostRow(track.index, trackStateWords(track), uses.row(track.index));
            return;
        }
        if (track.state == TrackState::SameAsEarlier) {
            drawReferenceRow(track, uses.row(track.index));
            return;
        }
        std::vector<std::string> notes;
        if (track.listingFull) {
            notes.push_back(listingStopsWords());
        }
        if (track.unlisted > 0) {
            notes.push_back(unlistedRecordsWords(track.unlisted));
        }
        if (track.continuesAs.image >= 0) {
            notes.push_back(continuesWords(track.continuesAs));
        }
        if (track.tooLong) {
            notes.push_back(tooLongWords());
        }
        std::string note;
        for (const std::string& words : notes) {
            note += (note.empty() ? "" : "; ") + words;
        }
        // Sectors read from records this track does not list itself are
        // named in the row's own tooltip.
        const CellUse& rowUse = uses.row(track.index);
        const int top = rowTop();
        svg.open("row", rowUse.empty() && note.empty() ? std::string() : tipFor(track.index, note, rowUse));
        rowLabel(track.index, top);
        // Slot r shows the first record numbered r; the others follow.
        std::vector<bool> inSlot(track.sectors.size(), false);
        for (int32_t r = kCatalogueSectorRange.first; r <= kCatalogueSectorRange.last; ++r) {
            size_t record = 0;
            while (record < track.sectors.size() && track.sectors[record].record.id.r != r) {
                ++record;
            }
            if (record < track.sectors.size()) {
                inSlot[record] = true;
                drawCell(track, record, uses.of(track.index, MarkPlace::Record, static_cast<int32_t>(record)),
                         slotX(r), top);
            } else {
                drawPlaceholder(track, r, uses.of(track.index, MarkPlace::EmptySlot, r), slotX(r), top);
            }
        }
        int x = slotX(kCatalogueSectorRange.last) + kCellPitch + kExtraGap;
        for (size_t i = 0; i < track.sectors.size(); ++i) {
            if (!inSlot[i]) {
                drawCell(track, i, uses.of(track.index, MarkPlace::Record, static_cast<int32_t>(i)), x, top);
                x += kCellPitch;
            }
        }
        if (!note.empty()) {
            svg.text(x + 4, top + kCellHeight - 2, note, kSmallFont, kSmallCharWidth);
        }
        svg.close();
    }

    void drawPlaceholder(const TrackReport& track, int32_t r, const CellUse& use, int x, int top)
    {
        std::string tip;
        if (!svg.measuring()) {
            tip = formatted("track %d has no sector numbered %d", track.index, r);
            appendUses(tip, image, use);
        }
        const bool stop = !use.stops.empty();
        svg.open(stop ? "cell missing stop" : "cell missing", tip);
        svg.rect(x, top, kCellWidth, kCellHeight, stop ? kWarningColour : kPlaceholderColour,
                 " stroke=\"#999999\" stroke-dasharray=\"2 2\"");
        svg.close();
    }

    void drawCell(const TrackReport& track, size_t index, const CellUse& use, int x, int top)
    {
        const SectorReport& sector = track.sectors[index];
        const bool signature =
            track.index == kSignatureSector.track && image.signatureRecord == static_cast<int32_t>(index);
        std::string tip;
        if (!svg.measuring()) {
            const SectorId& id = sector.record.id;
            tip = formatted("track %d, record %d: C %d H %d R %d N %d, data size %d", track.index,
                            static_cast<int>(index) + 1, id.c, id.h, id.r, id.n, sector.record.dataSize);
            if (signature) {
                tip += "\nthe signature sector";
            }
            if (sector.marked()) {
                tip += "\n! " + describeMarks(sector, track.index);
            }
            appendUses(tip, image, use);
        }
        const bool stop = !use.stops.empty();
        std::string className = "cell";
        className += stop ? " stop" : "";
        className += use.feeds.size() > 1 ? " shared" : "";
        className += signature ? " signature" : "";
        svg.open(className.c_str(), tip);
        const char* outline = signature         ? " stroke=\"#000000\" stroke-width=\"2\""
                              : sector.marked() ? " stroke=\"#ff8c00\" stroke-width=\"2\""
                                                : "";
        const char* fill = stop ? kWarningColour : use.feeds.empty() ? kNoFileColour : fileColour(use.feeds[0].first);
        svg.rect(x, top, kCellWidth, kCellHeight, fill, outline);
        if (!stop && use.feeds.size() > 1) {
            // A sector two runs share: the second file fills the lower half.
            svg.rect(x, top + kCellHeight / 2, kCellWidth, kCellHeight - kCellHeight / 2,
                     fileColour(use.feeds[1].first));
        }
        // A file's first sector carries its number in the legend.
        for (const auto& [fileIndex, offset] : use.feeds) {
            if (offset == 0 && !stop) {
                const std::string number = std::to_string(fileIndex + 1);
                svg.text(x + (number.size() == 1 ? 5 : 3), top + kCellHeight - 2, number,
                         svg.measuring() ? "" : formatted("%s fill=\"%s\"", kSmallFont, labelColour(fileIndex)).c_str(),
                         kSmallCharWidth);
            }
        }
        svg.close();
    }

    SvgWriter& svg;
    const ImageReport& image;
    int x0;
    int y;
    int startY = 0;
};

// The document's heading lines; returns the y below them.
int drawDocumentHeading(SvgWriter& svg, const FileReport& report)
{
    int y = kMargin + kLineHeight;
    svg.text(kMargin, y - 4, documentLine(report), " font-weight=\"bold\"");
    if (report.listing.reached()) {
        y += kLineHeight;
        svg.text(kMargin, y - 4, budgetWords(report.listing));
    }
    return y + kPanelGap / 2;
}

}  // namespace

void printSvg(const FileReport& report, ReportOutput& output)
{
    // Measured first: each panel alone, then placed kPanelsPerLine to a
    // line in columns as wide as the widest panel.
    SvgWriter heading(nullptr);
    const int top = drawDocumentHeading(heading, report);
    std::vector<PanelSize> sizes;
    int panelWidth = 0;
    for (const ImageReport& image : report.images) {
        SvgWriter measure(nullptr);
        sizes.push_back(PanelDrawer(measure, image, 0, 0).draw(0));
        panelWidth = std::max(panelWidth, sizes.back().width);
    }
    const int columns = std::min(kPanelsPerLine, std::max(1, static_cast<int>(report.images.size())));
    const int width = std::max(heading.right(), kMargin + columns * (panelWidth + kPanelGap) - kPanelGap) + kMargin;
    int height = top;
    for (size_t i = 0; i < sizes.size(); i += kPanelsPerLine) {
        int tallest = 0;
        for (size_t j = i; j < std::min(sizes.size(), i + kPanelsPerLine); ++j) {
            tallest = std::max(tallest, sizes[j].height);
        }
        height += tallest + kPanelGap;
    }
    height += kMargin;

    SvgWriter writer(&output);
    writer.begin(width, height, "d88info map: " + documentLine(report));
    drawDocumentHeading(writer, report);
    int y = top;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int column = static_cast<int>(i % kPanelsPerLine);
        PanelDrawer(writer, report.images[i], kMargin + column * (panelWidth + kPanelGap), y).draw(sizes[i].columnX);
        if (column == kPanelsPerLine - 1 || i + 1 == sizes.size()) {
            int tallest = 0;
            for (size_t j = i - static_cast<size_t>(column); j <= i; ++j) {
                tallest = std::max(tallest, sizes[j].height);
            }
            y += tallest + kPanelGap;
        }
    }
    writer.end();
}
