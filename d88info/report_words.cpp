// The shared sentences, made with printf formats.
#include "d88info/report_words.h"

#include "cli/text_format.h"

const char* plural(int64_t count, const char* one, const char* many)
{
    // Only a count of exactly one takes the singular, so zero and negative counts read as plural,
    // as in "0 images".
    return count == 1 ? one : many;
}

const char* diskLabel(const DiskKind* kind)
{
    // A null kind, meaning no disk kind was recognized, reads as "neither disk".
    return kind != nullptr ? kind->name : "neither disk";
}

std::string fileLine(const FileReport& report, TextForm form)
{
    std::string line = shownPath(report.path, form);
    // Any not-D88 reason replaces the image count. The reasons follow ": " for the first and "; "
    // between the rest, for example "path: not a D88 image: A; B".
    if (!report.notD88.empty()) {
        line += ": not a D88 image";
        for (size_t i = 0; i < report.notD88.size(); ++i) {
            line += (i == 0 ? ": " : "; ") + report.notD88[i].reason;
        }
        return line;
    }
    const auto images = static_cast<int64_t>(report.images.size());
    appendFormatted(line, ": %lld %s", static_cast<long long>(images), plural(images, "image", "images"));
    // With no images, the line states the header size an image needs. A count equal to kMaxImages
    // adds that no more are looked for.
    if (images == 0) {
        appendFormatted(line, " (an image starts with a %d-byte header)", kImageHeaderSize);
    } else if (images == kMaxImages) {
        line += " (no more are looked for)";
    }
    return line;
}

std::string budgetWords(const ListingBudget& budget)
{
    return formatted("the listing stops at its budget of %d entries: %d more %s and %d more %s are not listed",
                     budget.entries, budget.unlistedTracks, plural(budget.unlistedTracks, "track", "tracks"),
                     budget.unlistedRecords, plural(budget.unlistedRecords, "record", "records"));
}

std::string recognitionWords(const ImageReport& image)
{
    std::string words = diskLabel(image.recognition.kind);
    // If the signature sector delivered any bytes, its first byte is shown in hex. Otherwise the
    // line says why the signature read stopped.
    if (image.recognition.signatureRead.delivered > 0) {
        appendFormatted(words, " (signature byte 0x%02X)", image.recognition.firstByte);
    } else {
        words += ": no signature sector, " + describeStop(image.signatureMissing);
    }
    return words;
}

std::string cutShortWords(int64_t missingBytes)
{
    return formatted("the image file ends %lld bytes before this disk's end", static_cast<long long>(missingBytes));
}

std::string sameTracksWords(int32_t image)
{
    return formatted("the same as image %d's: it starts at the same offset", image);
}

std::string trackStateWords(const TrackReport& track)
{
    switch (track.state) {
    case TrackState::Listed:
        // Listed has no words here because a listed track is printed as its sector list. It falls
        // through to the empty string, as does any unmatched value.
        break;
    case TrackState::OffsetOutside:
        return formatted("offset %d lies outside the disk: treated as absent", track.offset);
    case TrackState::NoHeader:
        return formatted("offset %d: no sector header can be read there", track.offset);
    case TrackState::SameAsEarlier: {
        std::string words = formatted("offset %d: the same records as image %d track %d", track.offset,
                                      track.sameAs.image, track.sameAs.track);
        // The record is a zero-based place in the earlier listing and is shown one-based, so 2
        // prints "from record 3". A match from the listing's start, record 0, adds nothing.
        if (track.sameAs.record > 0) {
            appendFormatted(words, ", from record %d of its listing on", track.sameAs.record + 1);
        }
        if (track.tooLong) {
            words += "; " + tooLongWords();
        }
        return words;
    }
    }
    return "";
}

std::string listingStopsWords()
{
    return formatted("listing stops at %d", kMaxListedRecords);
}

std::string tooLongWords()
{
    return formatted("the track has more than %d records, and the rest is not followed", kMostRecordsPerTrack);
}

std::string unlistedRecordsWords(int32_t count)
{
    return formatted("%d more %s not listed: the listing budget is spent", count,
                     plural(count, "record is", "records are"));
}

std::string continuesWords(const ListingPlace& place)
{
    // The record is shown one-based here as well, so a stored 0 reads "record 1".
    return formatted("then the same records as image %d track %d from record %d of its listing on", place.image,
                     place.track, place.record + 1);
}

std::string unlistedTracksWords(int32_t count)
{
    return formatted("%d more %s not listed: the listing budget is spent", count,
                     plural(count, "track is", "tracks are"));
}

std::string describeStop(const SectorDiagnosis& stop)
{
    const SectorAddress& at = stop.at;
    // The sector words are built once, before the switch, and reused by every case that names the
    // sector.
    const std::string sector = formatted("sector C %d H %d R %d N %d", at.id.c, at.id.h, at.id.r, at.id.n);
    switch (stop.problem) {
    case LookupStatus::Found:
        // Found means the read did not stop, so it yields the empty string below.
        break;
    case LookupStatus::TrackAbsent:
        return formatted("track %d is not in the image", at.track);
    case LookupStatus::TrackOutside:
        return formatted("track %d is treated as absent: its offset %d lies outside the disk", at.track,
                         stop.trackOffset);
    case LookupStatus::HeaderCutShort:
        // A track whose headers give no records at all gets its own wording, since there is no
        // sector to name before the file ends.
        if (stop.trackRecords == 0) {
            return formatted("track %d has no sector header that can be read (the image file ends first)", at.track);
        }
        return formatted("track %d has no %s before the image file ends inside its sector headers", at.track,
                         sector.c_str());
    case LookupStatus::NoSuchId:
        return formatted("track %d has no %s", at.track, sector.c_str());
    case LookupStatus::PastRecordCount:
        return formatted("%s of track %d lies past a record count that ends the search", sector.c_str(),
                         at.track);
    case LookupStatus::TrackTooLong:
        return formatted("track %d has more than %d records, and the rest is not followed", at.track,
                         kMostRecordsPerTrack);
    case LookupStatus::DataShort:
        return formatted("%s of track %d holds %d bytes, not %d", sector.c_str(), at.track, stop.dataSize,
                         stop.wanted);
    case LookupStatus::DataCutShort:
        return formatted("the image file ends %d bytes into %s of track %d", stop.delivered, sector.c_str(),
                         at.track);
    case LookupStatus::SizeCodeUnusable:
        // Only the size code matters here, so the rest of the ID is left out.
        return formatted("N %d gives no sector size", at.id.n);
    case LookupStatus::ReadError:
        return "the image file could not be read";
    }
    return "";
}

std::string describeMarks(const SectorReport& sector, int32_t track)
{
    const ListedRecord& record = sector.record;
    std::string words;
    // The lambda puts "; " before every mark except the first, so all the marks join on one line.
    const auto separate = [&words]() {
        if (!words.empty()) {
            words += "; ";
        }
    };
    if (sector.offPosition) {
        // The track's own C and H are worked out from its index the same way as on the track line,
        // with track / 2 and track % 2.
        appendFormatted(words, "its ID says C %d H %d, the track is C %d H %d", record.id.c, record.id.h, track / 2,
                        track % 2);
    }
    if (sector.sizeCodeNotOne) {
        separate();
        appendFormatted(words, "N is %d, not %d", record.id.n, kCatalogueSizeCode);
    }
    if (sector.dataSizeDiffers) {
        separate();
        const int32_t nominal = sectorSizeForCode(record.id.n);
        // A size above zero is taken as the nominal size for N. Otherwise N is reported as giving
        // no size.
        if (nominal > 0) {
            appendFormatted(words, "data size %d, not %d", record.dataSize, nominal);
        } else {
            appendFormatted(words, "data size %d, and N %d gives no sector size", record.dataSize, record.id.n);
        }
    }
    if (sector.unreachable) {
        separate();
        // A record count of 0 ends every search at this very record. Any other count means
        // searches end before they reach it.
        words += record.recordCount == 0 ? "its record count is 0, which ends every search here"
                                         : "searches end before it (record count)";
    }
    return words;
}

std::string outcomeWords(const CatalogueReport& entry)
{
    // Skipped entries read "not written" and any other outcome reads "short, the rest is zeros".
    // Both are followed by where the read stopped, and callers use this only for entries that did
    // not complete.
    return (entry.outcome() == RunOutcome::Skipped ? "not written: " : "short, the rest is zeros: ") +
           describeStop(entry.stop);
}

std::string writesWords(const ImageReport& image)
{
    // Every entry that is not skipped counts as written, short ones included, and the skipped
    // count is the total minus written. For example, 10 entries with 2 skipped and 1 short give
    // "writes 8 files (1 short) and skips 2".
    int written = 0;
    int shortOnes = 0;
    for (const CatalogueReport& entry : image.catalogue) {
        written += entry.outcome() != RunOutcome::Skipped ? 1 : 0;
        shortOnes += entry.outcome() == RunOutcome::Short ? 1 : 0;
    }
    return formatted("d88cut writes %d %s (%d short) and skips %d", written, plural(written, "file", "files"),
                     shortOnes, static_cast<int>(image.catalogue.size()) - written);
}
