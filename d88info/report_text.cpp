// The report as plain text, one line a fact, ASCII but for the names a UTF-8
// output shows as text; a listed record has a line of its own only when
// something about it is marked.
#include <string>

#include "cli/display_text.h"
#include "cli/text_format.h"
#include "d88info/report_printers.h"
#include "d88info/report_words.h"

namespace {

// R values in record order: runs of unmarked records numbered one after
// another become "first-last", a marked record stands alone with a "!".
void appendCompactIds(std::string& text, const std::vector<SectorReport>& sectors)
{
    // Worked example: unmarked R values 1, 3, 5 with a marked 2 between 1 and 3 give "1 2! 3 5".
    // The runs stop at 1 and at 3 because the next record is marked or its R is not one more.
    size_t i = 0;
    while (i < sectors.size()) {
        if (i > 0) {
            text += ' ';
        }
        const int first = sectors[i].record.id.r;
        if (sectors[i].marked()) {
            appendFormatted(text, "%d!", first);
            ++i;
            continue;
        }
        // A run grows only while the next record is unmarked and its R is exactly one more than
        // the one before it. A marked record or a gap in R ends the run.
        size_t end = i + 1;
        while (end < sectors.size() && !sectors[end].marked() &&
               sectors[end].record.id.r == sectors[end - 1].record.id.r + 1) {
            ++end;
        }
        const int last = sectors[end - 1].record.id.r;
        // For a one-record run, last equals first, and the "%d" format uses only the first
        // argument.
        appendFormatted(text, last != first ? "%d-%d" : "%d", first, last);
        i = end;
    }
}

void appendTrack(std::string& text, const TrackReport& track)
{
    // C and H are worked out from the track index as index / 2 and index % 2, so track 7 shows C 3
    // H 1.
    appendFormatted(text, "    track %3d  C %2d H %d  ", track.index, track.index / 2, track.index % 2);
    // A track that is not listed gets a single line of state words and no sector IDs.
    if (track.state != TrackState::Listed) {
        text += trackStateWords(track) + "\n";
        return;
    }
    const int count = static_cast<int>(track.sectors.size());
    // The singular and plural words are padded to the same width, so the ID lists start in the
    // same column.
    appendFormatted(text, "%2d %s", count, plural(count, "sector   ", "sectors  "));
    appendCompactIds(text, track.sectors);
    if (track.listingFull) {
        text += " (" + listingStopsWords() + ")";
    }
    if (track.unlisted > 0) {
        text += " (" + unlistedRecordsWords(track.unlisted) + ")";
    }
    if (track.continuesAs.image >= 0) {
        text += ", " + continuesWords(track.continuesAs);
    }
    if (track.tooLong) {
        text += "; " + tooLongWords();
    }
    text += '\n';
    // After the summary line, each marked sector gets an indented line of its own, with its full
    // ID and the reasons it is marked.
    for (const SectorReport& sector : track.sectors) {
        if (sector.marked()) {
            const SectorId& id = sector.record.id;
            appendFormatted(text, "        %d! C %d H %d R %d N %d: %s\n", id.r, id.c, id.h, id.r, id.n,
                            describeMarks(sector, track.index).c_str());
        }
    }
}

void appendCatalogue(std::string& text, const ImageReport& image)
{
    appendFormatted(text, "  catalogue    %d files of %s\n", static_cast<int>(image.catalogue.size()),
                    diskLabel(image.recognition.kind));
    for (const CatalogueReport& entry : image.catalogue) {
        // The name is left-aligned in nine columns, followed by the bytes delivered against the
        // file's length.
        appendFormatted(text, "    %-9s %5d of %5d bytes", entry.file.name, entry.delivered, entry.file.length);
        // Outcome words are added only for entries that did not complete.
        if (entry.outcome() != RunOutcome::Complete) {
            text += "  " + outcomeWords(entry);
        }
        text += '\n';
    }
    text += "  " + writesWords(image) + "\n";
}

void appendImage(ReportOutput& output, const ImageReport& image)
{
    std::string& text = output.text();
    // The leading newline sets each image's block apart from the lines above it.
    appendFormatted(text, "\nimage %d at offset %lld\n", image.index, static_cast<long long>(image.offset));
    appendFormatted(text, "  disk size    %d bytes\n", image.diskSize);
    if (image.missingBytes > 0) {
        text += "  cut short    " + cutShortWords(image.missingBytes) + "\n";
    }
    text += "  disk name    " + shownDiskName(image.name, output.textForm()) + "\n";
    appendFormatted(text, "  media        0x%02X (%s)\n", image.media, mediaName(image.media));
    text += "  recognition  " + recognitionWords(image) + "\n";
    if (image.sameTracksAs >= 0) {
        text += "  tracks       " + sameTracksWords(image.sameTracksAs) + "\n";
    } else {
        // The count covers the listed tracks plus the tracks the listing budget left out.
        appendFormatted(text, "  tracks       %d with data; ! marks a sector a run may stop at\n",
                        static_cast<int>(image.tracks.size()) + image.unlistedTracks);
    }
    for (const TrackReport& track : image.tracks) {
        appendTrack(text, track);
        // The output is told after every track, so each track is one finished piece of the text.
        output.pieceDone();
    }
    if (image.unlistedTracks > 0) {
        text += "    " + unlistedTracksWords(image.unlistedTracks) + "\n";
    }
    // A catalogue is shown only when a disk kind was recognized.
    if (image.recognition.kind != nullptr) {
        appendCatalogue(text, image);
    }
}

}  // namespace

void printText(const FileReport& report, ReportOutput& output)
{
    output.text() += fileLine(report, output.textForm()) + "\n";
    // The budget sentence follows the file line only when the listing reached its budget.
    if (report.listing.reached()) {
        output.text() += budgetWords(report.listing) + "\n";
    }
    for (const ImageReport& image : report.images) {
        appendImage(output, image);
    }
}
