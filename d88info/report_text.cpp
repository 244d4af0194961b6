// The report as plain ASCII text, one line a fact.
#include <cstddef>
#include <utility>

#include "cli/text_format.h"
#include "d88info/disk_report.h"
#include "d88info/printing.h"

namespace {

// R values in record order: runs of unmarked records numbered one after
// another become "first-last", a marked record stands alone with a "!".
// Gathered in pieces of some hundred characters: a listing may hold
// thousands of these.
void appendCompactIds(std::string& text, const std::vector<SectorReport>& sectors)
{
    // " first-last" or " r!", with the room a number asks for.
    constexpr size_t kMostPerId = 2 * kMaxDecimalDigits + 2;
    ShortText<512> piece;
    size_t i = 0;
    while (i < sectors.size()) {
        if (piece.room() < kMostPerId) {
            text.append(piece.data(), piece.size());
            piece.clear();
        }
        if (i > 0) {
            piece.add(' ');
        }
        const int32_t first = sectors[i].record.id.r;
        piece.number(static_cast<uint64_t>(first));
        if (sectors[i].marked()) {
            piece.add('!');
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < sectors.size() && !sectors[end].marked() &&
               sectors[end].record.id.r == sectors[end - 1].record.id.r + 1) {
            ++end;
        }
        const int32_t last = sectors[end - 1].record.id.r;
        if (last != first) {
            piece.add('-').number(static_cast<uint64_t>(last));
        }
        i = end;
    }
    text.append(piece.data(), piece.size());
}

// The lines of a track's marked records, "        R! C c H h R r N n: words".
// A listing may hold thousands of them, and from one to the next mostly R
// changes. So a line is kept and each record's R written into a copy of it;
// it is made again when the rest of the record or its marks change, or R
// takes another number of digits.
class MarkedLines {
public:
    explicit MarkedLines(int32_t track) : marks(track) {}

    void append(std::string& text, const SectorReport& sector)
    {
        const SectorId& id = sector.record.id;
        if (kept.outdatedFor(sector)) {
            line = "        ";
            appendDecimal(line, id.r);
            line += "! C ";
            appendDecimal(line, id.c);
            line += " H ";
            appendDecimal(line, id.h);
            line += " R ";
            secondR = line.size();
            appendDecimal(line, id.r);
            line += " N ";
            appendDecimal(line, id.n);
            line += ": " + marks.of(sector) + "\n";
        }
        text += line;
        char* copy = &text[text.size() - line.size()];
        writeDecimal(copy + kFirstR, id.r);
        writeDecimal(copy + secondR, id.r);
    }

private:
    static constexpr size_t kFirstR = 8;
    MarksWords marks;
    KeptLine kept;
    size_t secondR = 0;
    std::string line;
};

std::string joinedReasons(const std::vector<HeaderProblem>& problems)
{
    std::string text;
    for (const HeaderProblem& problem : problems) {
        text += (text.empty() ? "" : "; ") + problem.reason;
    }
    return text;
}

void appendTrack(std::string& text, const TrackReport& track)
{
    appendFormatted(text, "    track %3d  C %2d H %d  ", track.index, track.index / 2, track.index % 2);
    if (track.state == TrackState::OffsetOutside) {
        appendFormatted(text, "offset %d lies outside the disk: treated as absent\n", track.offset);
        return;
    }
    if (track.state == TrackState::NoHeader) {
        appendFormatted(text, "offset %d: no sector header can be read there\n", track.offset);
        return;
    }
    if (track.state == TrackState::SameAsEarlier) {
        appendFormatted(text, "offset %d: the same records as image %d track %d", track.offset, track.sameAs.image,
                        track.sameAs.track);
        if (track.sameAs.record > 0) {
            appendFormatted(text, ", from record %d of its listing on", track.sameAs.record + 1);
        }
        text += '\n';
        return;
    }
    appendDecimal(text, countOf(track.sectors), 2);
    text += plural(countOf(track.sectors), " sector   ", " sectors  ");
    appendCompactIds(text, track.sectors);
    if (track.listingFull) {
        appendFormatted(text, " (listing stops at %d)", kMaxListedRecords);
    }
    if (track.continuesAs.image >= 0) {
        appendFormatted(text, ", then the same records as image %d track %d from record %d of its listing on",
                        track.continuesAs.image, track.continuesAs.track, track.continuesAs.record + 1);
    }
    text += '\n';
    MarkedLines lines(track.index);
    for (const SectorReport& sector : track.sectors) {
        if (sector.marked()) {
            lines.append(text, sector);
        }
    }
}

void appendRecognition(std::string& text, const ImageReport& image)
{
    text += std::string("  recognition  ") + diskLabel(image.recognition.kind);
    if (image.recognition.signatureRead.delivered > 0) {
        appendFormatted(text, " (signature byte 0x%02X)\n", image.recognition.firstByte);
    } else {
        text += ": no signature sector, " + describeStop(image.signatureMissing) + "\n";
    }
}

void appendCatalogue(std::string& text, const ImageReport& image)
{
    appendFormatted(text, "  catalogue    %d files of %s\n", countOf(image.catalogue),
                    diskLabel(image.recognition.kind));
    int written = 0;
    int shortOnes = 0;
    for (const CatalogueReport& entry : image.catalogue) {
        appendFormatted(text, "    %-9s %5d of %5d bytes", entry.file.name, entry.delivered,
                        entry.file.length);
        switch (entry.outcome()) {
        case RunOutcome::Complete:
            ++written;
            text += "\n";
            break;
        case RunOutcome::Short:
            ++written;
            ++shortOnes;
            text += "  short, the rest is zeros: " + describeStop(entry.stop) + "\n";
            break;
        case RunOutcome::Skipped:
            text += "  not written: " + describeStop(entry.stop) + "\n";
            break;
        }
    }
    appendFormatted(text, "  d88cut writes %d %s (%d short) and skips %d\n", written, plural(written, "file", "files"),
                    shortOnes, countOf(image.catalogue) - written);
}

void appendImage(ReportOutput& output, const ImageReport& image)
{
    std::string& text = output.text();
    appendFormatted(text, "\nimage %d at offset %lld\n", image.index, static_cast<long long>(image.offset));
    appendFormatted(text, "  disk size    %d bytes\n", image.diskSize);
    if (image.missingBytes > 0) {
        appendFormatted(text, "  cut short    the image file ends %lld bytes before this disk's end\n",
                        static_cast<long long>(image.missingBytes));
    }
    text += "  disk name    " + echoed(image.name) + "\n";
    appendFormatted(text, "  media        0x%02X (%s)\n", image.media, mediaName(image.media));
    appendRecognition(text, image);
    if (image.sameTracksAs >= 0) {
        appendFormatted(text, "  tracks       the same as image %d's: it starts at the same offset\n",
                        image.sameTracksAs);
    } else {
        appendFormatted(text, "  tracks       %d with data; ! marks a sector a run may stop at\n",
                        countOf(image.tracks));
    }
    for (const TrackReport& track : image.tracks) {
        appendTrack(text, track);
        output.pieceDone();
    }
    if (image.recognition.kind != nullptr) {
        appendCatalogue(text, image);
    }
}

}  // namespace

void printText(const FileReport& report, ReportOutput& output)
{
    std::string& text = output.text();
    text += echoed(report.path);
    if (!report.notD88.empty()) {
        text += ": not a D88 image: " + joinedReasons(report.notD88) + "\n";
        return;
    }
    appendFormatted(text, ": %d %s", countOf(report.images), plural(countOf(report.images), "image", "images"));
    if (report.images.empty()) {
        appendFormatted(text, " (an image starts with a %d-byte header)", kImageHeaderSize);
    } else if (countOf(report.images) == kMaxImages) {
        appendFormatted(text, " (no more are looked for)");
    }
    text += "\n";
    for (const ImageReport& image : report.images) {
        appendImage(output, image);
    }
}

std::string reportText(const FileReport& report)
{
    ReportOutput output;
    printText(report, output);
    return std::move(output.text());
}
