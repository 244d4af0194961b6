// d88info's picture of a file: one SVG panel per image, one row per track,
// each record a cell coloured by the catalogue file its sector feeds. It is
// drawn from the report model alone, the places of the runs' sectors and
// stops included; every name reaches the document quoted to ASCII and
// escaped for XML, and the document holds no script and no reference to
// anything outside it.
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/text_format.h"
#include "d88info/report_printers.h"
#include "d88info/report_words.h"

namespace {

// Geometry, in pixels. Text is 11-pixel monospace, about 7 pixels a character.
constexpr int kMargin = 10;
constexpr int kLineHeight = 16;
constexpr int kCharWidth = 7;
constexpr int kLabelWidth = 136;
constexpr int kCellWidth = 20;
constexpr int kCellHeight = 14;
constexpr int kCellPitch = kCellWidth + 2;
constexpr int kRowPitch = kCellHeight + 3;
constexpr int kExtraGap = 8;  // between slot 16 and the records outside the slots
constexpr int kKeyWidth = 150;
constexpr int kKeysPerLine = 5;
constexpr int kPanelGap = 24;
constexpr int kSlotCount = kCatalogueSectorRange.last - kCatalogueSectorRange.first + 1;
constexpr int kBandWidth = kSlotCount * kCellPitch - 2;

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

// Names and paths as the text report quotes them, then made safe as XML
// character data or attribute values.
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
            if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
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

// Puts the document's elements to output, or, with no output, only works
// out how wide the document is: the <svg> element that opens it must say
// its size, so the map is laid out twice, measured and then written.
class SvgWriter {
public:
    explicit SvgWriter(ReportOutput* destination) : output(destination) {}

    void begin(int width, int height)
    {
        if (output != nullptr) {
            appendFormatted(output->text(),
                            "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                            "font-family=\"monospace\" font-size=\"11\">\n"
                            "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                            width, height, width, height, width, height);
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
    void text(int x, int y, const std::string& words, const char* extra = "")
    {
        widen(x + kCharWidth * static_cast<int>(words.size()));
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
    int width() const { return rightEdge + kMargin; }

private:
    void widen(int right)
    {
        if (right > rightEdge) {
            rightEdge = right;
        }
    }

    ReportOutput* output;
    int rightEdge = 0;
};

// Lays out the document top to bottom; returns its height.
class MapDrawer {
public:
    explicit MapDrawer(SvgWriter& writer) : svg(writer) {}

    int draw(const FileReport& report)
    {
        svg.text(kMargin, nextLine(), fileLine(report), " font-weight=\"bold\"");
        if (report.listing.reached()) {
            svg.text(kMargin, nextLine(), budgetWords(report.listing));
        }
        for (const ImageReport& image : report.images) {
            y += kPanelGap - kLineHeight;
            drawImage(image);
        }
        return y + kMargin;
    }

private:
    int nextLine()
    {
        y += kLineHeight;
        return y - 4;
    }

    void drawImage(const ImageReport& image)
    {
        svg.open("panel");
        std::string heading = formatted("image %d at offset %lld", image.index, static_cast<long long>(image.offset));
        appendFormatted(heading, ", disk name %s, media 0x%02X (%s)", echoed(image.name).c_str(), image.media,
                        mediaName(image.media));
        if (image.missingBytes > 0) {
            heading += "; " + cutShortWords(image.missingBytes);
        }
        svg.text(kMargin, nextLine(), heading, " font-weight=\"bold\"");
        svg.text(kMargin, nextLine(), "recognition: " + recognitionWords(image));
        if (image.sameTracksAs >= 0) {
            svg.text(kMargin, nextLine(),
                     "tracks " + sameTracksWords(image.sameTracksAs) + formatted(", disk size %d bytes", image.diskSize));
        } else {
            const int tracks = static_cast<int>(image.tracks.size()) + image.unlistedTracks;
            svg.text(kMargin, nextLine(),
                     formatted("%d %s with data, disk size %d bytes", tracks, plural(tracks, "track", "tracks"),
                               image.diskSize));
        }
        drawKeys(image);
        const ImageUses uses(image);
        drawRows(image, uses);
        if (image.unlistedTracks > 0) {
            svg.text(kMargin, nextLine(), unlistedTracksWords(image.unlistedTracks));
        }
        if (image.recognition.kind != nullptr) {
            drawSummary(image);
        }
        svg.close();
    }

    void key(int& slot, const char* fill, const std::string& label, const char* extra = "")
    {
        const int x = kMargin + (slot % kKeysPerLine) * kKeyWidth;
        if (slot % kKeysPerLine == 0) {
            y += kLineHeight;
        }
        svg.open("key");
        svg.rect(x, y - kLineHeight + 1, kCellWidth, kCellHeight - 2, fill, extra);
        svg.text(x + kCellWidth + 4, y - 4, label);
        svg.close();
        ++slot;
    }

    void drawKeys(const ImageReport& image)
    {
        int slot = 0;
        for (size_t i = 0; i < image.catalogue.size(); ++i) {
            key(slot, fileColour(static_cast<int>(i)), image.catalogue[i].file.name);
        }
        slot += (kKeysPerLine - slot % kKeysPerLine) % kKeysPerLine;
        key(slot, kNoFileColour, "in no file");
        key(slot, kWarningColour, "a run stops / lost");
        key(slot, kPlaceholderColour, "no such sector", " stroke=\"#999999\" stroke-dasharray=\"2 2\"");
        key(slot, kNoFileColour, "signature sector", " stroke=\"#000000\" stroke-width=\"2\"");
        key(slot, kNoFileColour, "! may stop a run", " stroke=\"#ff8c00\" stroke-width=\"2\"");
        y += 4;
    }

    void drawRows(const ImageReport& image, const ImageUses& uses)
    {
        auto absent = uses.absent.begin();
        for (const TrackReport& track : image.tracks) {
            for (; absent != uses.absent.end() && absent->first < track.index; ++absent) {
                drawLostRow(image, absent->first, "not in the image", absent->second);
            }
            drawRow(image, track, uses);
        }
        for (; absent != uses.absent.end(); ++absent) {
            drawLostRow(image, absent->first, "not in the image", absent->second);
        }
    }

    int rowTop()
    {
        const int top = y + 2;
        y += kRowPitch;
        return top;
    }

    void rowLabel(int32_t track, int top)
    {
        svg.text(kMargin, top + kCellHeight - 3, formatted("track %d C %d H %d", track, track / 2, track % 2));
    }

    std::string tipFor(const ImageReport& image, int32_t track, const std::string& words, const CellUse& use) const
    {
        if (svg.measuring()) {
            return "";
        }
        std::string tip = formatted("track %d: ", track) + words;
        appendUses(tip, image, use);
        return tip;
    }

    // A band across the slots for a track whose records cannot be shown.
    void drawLostRow(const ImageReport& image, int32_t track, const std::string& why, const CellUse& use)
    {
        const int top = rowTop();
        svg.open("row lost", tipFor(image, track, why, use));
        rowLabel(track, top);
        svg.rect(kLabelWidth, top, kBandWidth, kCellHeight, kWarningColour);
        // The words start a cell in, so the band's colour shows plainly at its start.
        svg.text(kLabelWidth + kCellPitch, top + kCellHeight - 3, why);
        svg.close();
    }

    // One bar for a track whose records were all listed for another: its
    // cells are drawn there.
    void drawReferenceRow(const ImageReport& image, const TrackReport& track, const CellUse& use)
    {
        const int top = rowTop();
        const std::string words = trackStateWords(track);
        svg.open("row same", use.empty() ? std::string() : tipFor(image, track.index, words, use));
        rowLabel(track.index, top);
        svg.rect(kLabelWidth, top, kBandWidth, kCellHeight, kReferenceColour);
        svg.text(kLabelWidth + 4, top + kCellHeight - 3, words);
        svg.close();
    }

    void drawRow(const ImageReport& image, const TrackReport& track, const ImageUses& uses)
    {
        if (track.state == TrackState::OffsetOutside || track.state == TrackState::NoHeader) {
            drawLostRow(image, track.index, trackStateWords(track), uses.row(track.index));
            return;
        }
        if (track.state == TrackState::SameAsEarlier) {
            drawReferenceRow(image, track, uses.row(track.index));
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
        svg.open("row", rowUse.empty() ? std::string() : tipFor(image, track.index, note, rowUse));
        rowLabel(track.index, top);
        // Slot r shows the first record numbered r; the others follow.
        std::vector<bool> inSlot(track.sectors.size(), false);
        for (int32_t r = kCatalogueSectorRange.first; r <= kCatalogueSectorRange.last; ++r) {
            const int x = kLabelWidth + (r - kCatalogueSectorRange.first) * kCellPitch;
            size_t record = 0;
            while (record < track.sectors.size() && track.sectors[record].record.id.r != r) {
                ++record;
            }
            if (record < track.sectors.size()) {
                inSlot[record] = true;
                drawCell(image, track, record, uses.of(track.index, MarkPlace::Record, static_cast<int32_t>(record)),
                         x, top);
            } else {
                drawPlaceholder(image, track, r, uses.of(track.index, MarkPlace::EmptySlot, r), x, top);
            }
        }
        int x = kLabelWidth + kSlotCount * kCellPitch + kExtraGap;
        for (size_t i = 0; i < track.sectors.size(); ++i) {
            if (!inSlot[i]) {
                drawCell(image, track, i, uses.of(track.index, MarkPlace::Record, static_cast<int32_t>(i)), x, top);
                x += kCellPitch;
            }
        }
        if (!note.empty()) {
            svg.text(x + 4, top + kCellHeight - 3, note);
        }
        svg.close();
    }

    void drawPlaceholder(const ImageReport& image, const TrackReport& track, int32_t r, const CellUse& use, int x,
                         int top)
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

    void drawCell(const ImageReport& image, const TrackReport& track, size_t index, const CellUse& use, int x, int top)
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
        svg.close();
    }

    void drawSummary(const ImageReport& image)
    {
        svg.open("summary");
        y += 4;
        svg.text(kMargin, nextLine(), writesWords(image), " font-weight=\"bold\"");
        for (const CatalogueReport& entry : image.catalogue) {
            if (entry.outcome() != RunOutcome::Complete) {
                svg.text(kMargin, nextLine(),
                         formatted("%s %d of %d bytes ", entry.file.name, entry.delivered, entry.file.length) +
                             outcomeWords(entry));
            }
        }
        svg.close();
    }

    SvgWriter& svg;
    int y = kMargin;
};

}  // namespace

void printSvg(const FileReport& report, ReportOutput& output)
{
    SvgWriter measure(nullptr);
    const int height = MapDrawer(measure).draw(report);
    SvgWriter writer(&output);
    writer.begin(measure.width(), height);
    MapDrawer(writer).draw(report);
    writer.end();
}
