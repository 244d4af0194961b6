// Builds the report from the reader's answers; nothing here re-derives how a
// lookup goes.
#include "d88info/disk_report.h"

#include <algorithm>

#include "cli/text_format.h"

namespace {

struct MediaNameRow {
    int32_t media;
    const char* name;
};

constexpr MediaNameRow kMediaNames[] = {
    {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"},
};

// The report being built, with the places records were first listed.
class ReportBuilder {
public:
    explicit ReportBuilder(D88Reader& imageReader) : reader(imageReader) {}

    ImageReport image(int32_t index)
    {
        const ImageHeader& header = reader.image(index);
        ImageReport report{};
        report.index = index;
        report.offset = header.offset;
        report.diskSize = header.diskSize;
        report.name = header.name;
        report.media = header.media;
        report.sameTracksAs = -1;
        report.recognition = recogniseImage(reader, header);
        if (report.recognition.signatureRead.delivered == 0) {
            report.signatureMissing =
                diagnosis(header, kSignatureSector, kSignatureLength, report.recognition.signatureRead);
        }
        for (int32_t earlier = 0; earlier < index; ++earlier) {
            if (reader.image(earlier).offset == header.offset) {
                report.sameTracksAs = earlier;
                break;
            }
        }
        if (report.sameTracksAs < 0) {
            report.tracks = tracks(header);
        }
        if (report.recognition.kind != nullptr) {
            report.catalogue = catalogue(header, *report.recognition.kind);
        }
        return report;
    }

private:
    SectorDiagnosis diagnosis(const ImageHeader& image, const SectorAddress& at, int32_t wanted,
                              const SectorLookup& lookup)
    {
        const TrackWalk* walk = reader.walk(image, at.track);
        return SectorDiagnosis{lookup.status,       at,
                               wanted,              lookup.delivered,
                               lookup.dataSize,     lookup.trackOffset,
                               walk != nullptr ? walk->length : 0};
    }

    // The track's records up to the first one listed before, which
    // report.continuesAs then names; every record listed is remembered.
    void list(TrackReport& report, const TrackWalk& walk, int32_t image)
    {
        const int32_t track = report.index;
        const std::vector<uint32_t> numbers = reader.recordNumbers(walk, kMaxListedRecords);
        if (listedAt.size() < reader.recordsKept()) {
            listedAt.resize(reader.recordsKept(), kNotListed);
        }
        size_t own = 0;
        while (own < numbers.size() && listedAt[numbers[own]] == kNotListed) {
            ++own;
        }
        if (own < numbers.size()) {
            const uint32_t place = listedAt[numbers[own]];
            report.continuesAs = ListingPlace{static_cast<int32_t>(place >> 17),
                                              static_cast<int32_t>((place >> 9) & 0xFF),
                                              static_cast<int32_t>(place & 0x1FF)};
        }
        // Room for its own records only: most tracks of overlapping images
        // have none.
        report.sectors.reserve(own);
        for (size_t i = 0; i < own; ++i) {
            listedAt[numbers[i]] =
                (static_cast<uint32_t>(image) << 17) | (static_cast<uint32_t>(track) << 9) | static_cast<uint32_t>(i);
            const TrackRecord& record = reader.record(numbers[i]);
            // Filled where it stays: put together aside and copied in whole,
            // it would make the processor wait for its own writes.
            SectorReport& sector = report.sectors.emplace_back();
            sector.record.id = record.id;
            sector.record.recordCount = record.recordCount;
            sector.record.dataSize = record.dataSize;
            sector.offPosition = record.id.c != track / 2 || record.id.h != track % 2;
            sector.sizeCodeNotOne = record.id.n != kCatalogueSizeCode;
            sector.dataSizeDiffers = record.dataSize != sectorSizeForCode(record.id.n);
            sector.unreachable = static_cast<int64_t>(i) >= walk.searchable;
        }
        report.listingFull = own == numbers.size() && walk.length >= kMaxListedRecords;
    }

    std::vector<TrackReport> tracks(const ImageHeader& image)
    {
        std::vector<TrackReport> tracks;
        for (int32_t track = 0; track < kTrackSlots && !reader.readFailed(); ++track) {
            const TrackPresence presence = D88Reader::trackPresence(image, track);
            if (presence == TrackPresence::Absent) {
                continue;
            }
            TrackReport report{track, image.trackOffsets[track], TrackState::Listed, {}, false, kNowhere, kNowhere};
            const TrackWalk* walk = reader.walk(image, track);
            if (walk == nullptr) {
                report.state = TrackState::OffsetOutside;
            } else if (walk->length == 0) {
                report.state = TrackState::NoHeader;
            } else {
                list(report, *walk, image.index);
                if (report.sectors.empty()) {
                    report.state = TrackState::SameAsEarlier;
                    report.sameAs = report.continuesAs;
                    report.continuesAs = kNowhere;
                }
            }
            tracks.push_back(std::move(report));
        }
        return tracks;
    }

    std::vector<CatalogueReport> catalogue(const ImageHeader& image, const DiskKind& kind)
    {
        std::vector<CatalogueReport> entries;
        for (int32_t f = 0; f < kind.fileCount; ++f) {
            const CatalogueFile& file = kind.files[f];
            buffer.resize(static_cast<size_t>(file.length));
            const RunResult run = reader.readRun(image, file.start, kCatalogueSectorRange, buffer.data(), file.length);
            entries.push_back(CatalogueReport{file, run.delivered, diagnosis(image, run.stoppedAt, run.wanted, run.stop)});
        }
        return entries;
    }

    // Where each of the reader's records was listed, by its number: the
    // image (below 64) in bits 17 and up, the track (below 164) in bits 9 to
    // 16 and the place in the listing (below 256) in bits 0 to 8.
    static constexpr uint32_t kNotListed = UINT32_MAX;
    static_assert(kMaxImages <= 64 && kTrackSlots <= 256 && kMaxListedRecords <= 512, "a place fits its bits");

    D88Reader& reader;
    std::vector<uint8_t> buffer;
    std::vector<uint32_t> listedAt;
};

}  // namespace

const char* mediaName(int32_t media)
{
    for (const MediaNameRow& row : kMediaNames) {
        if (row.media == media) {
            return row.name;
        }
    }
    return "unknown";
}

const char* diskLabel(const DiskKind* kind)
{
    return kind != nullptr ? kind->name : "neither disk";
}

RunOutcome CatalogueReport::outcome() const
{
    // d88cut writes nothing when no byte arrived, and pads a short run.
    if (delivered == 0) {
        return RunOutcome::Skipped;
    }
    return delivered < file.length ? RunOutcome::Short : RunOutcome::Complete;
}

std::string describeStop(const SectorDiagnosis& stop)
{
    const SectorAddress& at = stop.at;
    const std::string sector = formatted("sector C %d H %d R %d N %d", at.id.c, at.id.h, at.id.r, at.id.n);
    switch (stop.problem) {
    case LookupStatus::Found:
        break;
    case LookupStatus::TrackAbsent:
        return formatted("track %d is not in the image", at.track);
    case LookupStatus::TrackOutside:
        return formatted("track %d is treated as absent: its offset %d lies outside the disk", at.track,
                         stop.trackOffset);
    case LookupStatus::HeaderCutShort:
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
    case LookupStatus::DataShort:
        return formatted("%s of track %d holds %d bytes, not %d", sector.c_str(), at.track, stop.dataSize,
                         stop.wanted);
    case LookupStatus::DataCutShort:
        return formatted("the image file ends %d bytes into %s of track %d", stop.delivered, sector.c_str(),
                         at.track);
    case LookupStatus::SizeCodeUnusable:
        return formatted("N %d gives no sector size", at.id.n);
    case LookupStatus::ReadError:
        return "the image file could not be read";
    }
    return "";
}

void appendMarks(std::string& text, const SectorReport& sector, int32_t track)
{
    // Written piece by piece rather than through a format: a report may
    // describe tens of thousands of records.
    const ListedRecord& record = sector.record;
    const size_t start = text.size();
    const auto separate = [&text, start]() {
        if (text.size() > start) {
            text += "; ";
        }
    };
    if (sector.offPosition) {
        text += "its ID says C ";
        appendDecimal(text, record.id.c);
        text += " H ";
        appendDecimal(text, record.id.h);
        text += ", the track is C ";
        appendDecimal(text, track / 2);
        text += " H ";
        appendDecimal(text, track % 2);
    }
    if (sector.sizeCodeNotOne) {
        separate();
        text += "N is ";
        appendDecimal(text, record.id.n);
        text += ", not ";
        appendDecimal(text, kCatalogueSizeCode);
    }
    if (sector.dataSizeDiffers) {
        separate();
        const int32_t nominal = sectorSizeForCode(record.id.n);
        text += "data size ";
        appendDecimal(text, record.dataSize);
        if (nominal > 0) {
            text += ", not ";
            appendDecimal(text, nominal);
        } else {
            text += ", and N ";
            appendDecimal(text, record.id.n);
            text += " gives no sector size";
        }
    }
    if (sector.unreachable) {
        separate();
        text += record.recordCount == 0 ? "its record count is 0, which ends every search here"
                                        : "searches end before it (record count)";
    }
}

const std::string& MarksWords::of(const SectorReport& sector)
{
    // The words depend on the marks and on the C, H, N, data size and a
    // record count of 0 of the record; its R plays no part.
    const ListedRecord& a = sector.record;
    const ListedRecord& b = last.record;
    const bool same = filled && sector.offPosition == last.offPosition &&
                      sector.sizeCodeNotOne == last.sizeCodeNotOne && sector.dataSizeDiffers == last.dataSizeDiffers &&
                      sector.unreachable == last.unreachable && a.id.c == b.id.c && a.id.h == b.id.h &&
                      a.id.n == b.id.n && a.dataSize == b.dataSize && (a.recordCount == 0) == (b.recordCount == 0);
    if (!same) {
        words.clear();
        appendMarks(words, sector, track);
        last = sector;
        filled = true;
    }
    return words;
}

std::string describeMarks(const SectorReport& sector, int32_t track)
{
    std::string text;
    appendMarks(text, sector, track);
    return text;
}

FileReport buildFileReport(D88Reader& reader, const std::string& path, uint64_t fileSize)
{
    FileReport report{path, {}, false, 0, {}};
    report.notD88 = notD88Reasons(reader.imageCount() > 0 ? &reader.image(0) : nullptr, fileSize);
    ReportBuilder builder(reader);
    for (int32_t i = 0; i < reader.imageCount() && !reader.readFailed() && report.notD88.empty(); ++i) {
        report.images.push_back(builder.image(i));
        report.images.back().headerProblems = checkHeader(reader.image(i), fileSize);
        report.images.back().missingBytes = missingBytes(reader.image(i), fileSize);
    }
    report.readFailed = reader.readFailed();
    report.readError = reader.readErrorNumber();
    return report;
}
