// Builds the report from the reader's answers: the walks it makes and the
// lookups d88cut makes. Each record is listed at most once, and the listing
// never spends more than its budget.
#include "d88info/disk_report.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int32_t kNoRow = -1;
constexpr int32_t kUnshownRow = -2;

// The header offsets of every record the report met, listed or left out by
// the budget. A hostile file makes millions of them, so most go into one
// flat table of four bytes a record; only the few a track can reach past
// 4 GiB (a track starts below 2^32, and only the last image's tracks start
// past 2^31) go into a set of their own.
class MetRecords {
public:
    bool has(uint64_t offset) const
    {
        if (offset > UINT32_MAX) {
            return high.count(offset) != 0;
        }
        return !low.empty() && low[slotFor(static_cast<uint32_t>(offset))] != kFree;
    }

    void add(uint64_t offset)
    {
        if (offset > UINT32_MAX) {
            high.insert(offset);
            return;
        }
        if (4 * (lowCount + 1) > 3 * low.size()) {
            grow();
        }
        uint32_t& slot = low[slotFor(static_cast<uint32_t>(offset))];
        lowCount += slot == kFree ? 1 : 0;
        slot = static_cast<uint32_t>(offset);
    }

private:
    static constexpr uint32_t kFree = 0;  // offset 0 holds an image header, never a record

    // The slot that holds offset, or the free one where it goes. The top
    // bits of a Fibonacci hash: records a fixed stride apart, as most are,
    // spread over the whole table.
    size_t slotFor(uint32_t offset) const
    {
        const size_t mask = low.size() - 1;
        size_t slot = static_cast<size_t>((uint64_t{offset} * 0x9E3779B97F4A7C15u) >> (64 - slotBits));
        while (low[slot] != kFree && low[slot] != offset) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    void grow()
    {
        const std::vector<uint32_t> old = std::move(low);
        slotBits = old.empty() ? 10 : slotBits + 1;
        low.assign(size_t{1} << slotBits, kFree);
        for (const uint32_t offset : old) {
            if (offset != kFree) {
                low[slotFor(offset)] = offset;
            }
        }
    }

    std::vector<uint32_t> low;  // 2^slotBits slots
    int slotBits = 0;
    size_t lowCount = 0;
    std::unordered_set<uint64_t> high;
};

// The report being built: the records met so far and the budget spent.
class ReportBuilder {
public:
    ReportBuilder(D88Reader& imageReader, ListingBudget& fileBudget) : reader(imageReader), budget(fileBudget) {}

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
        std::fill(std::begin(rowOfTrack), std::end(rowOfTrack), kNoRow);
        if (report.sameTracksAs < 0) {
            listTracks(report, header);
        } else {
            std::fill(std::begin(rowOfTrack), std::end(rowOfTrack), kUnshownRow);
        }
        report.signatureRecord = ownRecordFound(report, header, kSignatureSector);
        if (report.recognition.kind != nullptr) {
            catalogue(report, header, *report.recognition.kind);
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
                               walk != nullptr ? static_cast<int32_t>(walk->records.size()) : 0};
    }

    // The records of a present track as a listing shows them: its walk, and
    // on past where a record count ended the search. False for a track
    // outside the disk.
    bool readChain(const ImageHeader& image, int32_t track)
    {
        chain.clear();
        const TrackWalk* walk = reader.walk(image, track);
        if (walk == nullptr) {
            return false;
        }
        chain = walk->records;
        searchable = walk->searchable;
        tooLong = walk->end == SearchEnd::TooLong;
        const std::vector<TrackRecord> past = reader.recordsPastSearch(*walk);
        chain.insert(chain.end(), past.begin(), past.end());
        return true;
    }

    // The chain's records before the first one met already.
    size_t ownRecords() const
    {
        size_t own = 0;
        while (own < chain.size() && !met.has(chain[own].headerOffset)) {
            ++own;
        }
        return own;
    }

    void leaveOut(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            met.add(chain[i].headerOffset);
        }
        budget.unlistedRecords += static_cast<int32_t>(to - from);
    }

    void listTracks(ImageReport& image, const ImageHeader& header)
    {
        for (int32_t track = 0; track < kTrackSlots && !reader.readFailed(); ++track) {
            if (D88Reader::trackPresence(header, track) == TrackPresence::Absent) {
                continue;
            }
            const bool present = readChain(header, track);
            // Once the budget is spent no track is shown; its own records
            // are still counted, as met, so that a later track that reaches
            // them does not count them again. Until then every record met
            // was listed.
            if (budget.spent >= budget.entries) {
                leaveOut(0, ownRecords());
                ++budget.unlistedTracks;
                ++image.unlistedTracks;
                rowOfTrack[track] = kUnshownRow;
                continue;
            }
            TrackReport report;
            report.index = track;
            report.offset = header.trackOffsets[track];
            if (!present) {
                report.state = TrackState::OffsetOutside;
            } else if (chain.empty()) {
                report.state = TrackState::NoHeader;
            } else {
                list(report, image.index);
            }
            if (report.sectors.empty()) {
                ++budget.spent;
            }
            rowOfTrack[track] = static_cast<int32_t>(image.tracks.size());
            image.tracks.push_back(std::move(report));
        }
    }

    // The track's own records, as many as the budget allows.
    void list(TrackReport& report, int32_t image)
    {
        const int32_t track = report.index;
        report.tooLong = tooLong;
        const size_t own = ownRecords();
        if (own < chain.size()) {
            const auto place = listedAt.find(chain[own].headerOffset);
            if (place != listedAt.end()) {
                report.continuesAs = place->second;
            }
        }
        if (own == 0) {
            report.state = TrackState::SameAsEarlier;
            report.sameAs = report.continuesAs;
            report.continuesAs = kNowhere;
            return;
        }
        const size_t listed = std::min(own, static_cast<size_t>(budget.entries - budget.spent));
        report.sectors.reserve(listed);
        for (size_t i = 0; i < listed; ++i) {
            const TrackRecord& record = chain[i];
            met.add(record.headerOffset);
            listedAt.emplace(record.headerOffset, ListingPlace{image, track, static_cast<int32_t>(i)});
            SectorReport sector{};
            sector.record = ListedRecord{record.id, record.recordCount, record.dataSize};
            sector.offPosition = record.id.c != track / 2 || record.id.h != track % 2;
            sector.sizeCodeNotOne = record.id.n != kCatalogueSizeCode;
            sector.dataSizeDiffers = record.dataSize != sectorSizeForCode(record.id.n);
            sector.unreachable = static_cast<int64_t>(i) >= searchable;
            report.sectors.push_back(sector);
        }
        budget.spent += static_cast<int32_t>(listed);
        report.unlisted = static_cast<int32_t>(own - listed);
        leaveOut(listed, own);
        report.listingFull = listed == chain.size() && listed >= static_cast<size_t>(kMaxListedRecords);
    }

    // A run may stop at a track past the table, which no image has.
    int32_t rowOf(int32_t track) const
    {
        return track >= 0 && track < kTrackSlots ? rowOfTrack[track] : kNoRow;
    }

    // The place in its track's own listing of the record a lookup of at
    // finds, or -1 when the track does not list it itself.
    int32_t ownRecordFound(const ImageReport& image, const ImageHeader& header, const SectorAddress& at)
    {
        const int32_t row = rowOf(at.track);
        const TrackWalk* walk = row >= 0 ? reader.walk(header, at.track) : nullptr;
        if (walk == nullptr) {
            return -1;
        }
        for (int32_t i = 0; i < walk->searchable; ++i) {
            if (walk->records[static_cast<size_t>(i)].id == at.id) {
                return i < static_cast<int32_t>(image.tracks[static_cast<size_t>(row)].sectors.size()) ? i : -1;
            }
        }
        return -1;
    }

    // Where a piece a run read lies: the record the lookup found.
    RunMark pieceMark(const ImageReport& image, const ImageHeader& header, int32_t file, int32_t offset,
                      const SectorAddress& at)
    {
        RunMark mark{file, offset, at.track, MarkPlace::Row, 0};
        if (rowOf(at.track) == kUnshownRow) {
            mark.place = MarkPlace::Unshown;
            return mark;
        }
        const int32_t record = ownRecordFound(image, header, at);
        if (record >= 0) {
            mark.place = MarkPlace::Record;
            mark.index = record;
        }
        return mark;
    }

    // Where a run stops: the record the lookup found or the one a record
    // count hid, else the record that has the sector's number, else the
    // empty place of that number; the row where the track has no records to
    // show.
    RunMark stopMark(const ImageHeader& header, const TrackReport* track, int32_t file, const SectorAddress& at)
    {
        RunMark mark{file, kStopMark, at.track, MarkPlace::Row, 0};
        if (track == nullptr) {
            mark.place = rowOf(at.track) == kUnshownRow ? MarkPlace::Unshown : MarkPlace::Absent;
            return mark;
        }
        if (track->state != TrackState::Listed || !readChain(header, at.track)) {
            return mark;
        }
        const auto sameId = std::find_if(chain.begin(), chain.end(),
                                         [&at](const TrackRecord& record) { return record.id == at.id; });
        const auto listed = static_cast<size_t>(track->sectors.size());
        if (sameId != chain.end()) {
            const auto place = static_cast<size_t>(sameId - chain.begin());
            if (place < listed) {
                mark.place = MarkPlace::Record;
                mark.index = static_cast<int32_t>(place);
            }
            return mark;
        }
        if (at.id.r < kCatalogueSectorRange.first || at.id.r > kCatalogueSectorRange.last) {
            return mark;
        }
        for (size_t i = 0; i < listed; ++i) {
            if (track->sectors[i].record.id.r == at.id.r) {
                mark.place = MarkPlace::Record;
                mark.index = static_cast<int32_t>(i);
                return mark;
            }
        }
        mark.place = MarkPlace::EmptySlot;
        mark.index = at.id.r;
        return mark;
    }

    void catalogue(ImageReport& image, const ImageHeader& header, const DiskKind& kind)
    {
        for (int32_t f = 0; f < kind.fileCount; ++f) {
            const CatalogueFile& file = kind.files[f];
            buffer.resize(static_cast<size_t>(file.length));
            const RunResult run = reader.readRun(header, file.start, kCatalogueSectorRange, buffer.data(), file.length);
            image.catalogue.push_back(
                CatalogueReport{file, run.delivered, diagnosis(header, run.stoppedAt, run.wanted, run.stop)});
            // The sectors the run delivered, the last perhaps in part.
            const int32_t pieceSize = sectorSizeForCode(file.start.id.n);
            SectorAddress at = file.start;
            for (int32_t offset = 0; pieceSize > 0 && offset < run.delivered; offset += pieceSize) {
                image.runMarks.push_back(pieceMark(image, header, f, offset, at));
                if (!nextInRun(at, kCatalogueSectorRange)) {
                    break;
                }
            }
            const CatalogueReport& entry = image.catalogue.back();
            if (entry.outcome() != RunOutcome::Complete && entry.stop.problem != LookupStatus::ReadError) {
                const SectorAddress& stop = entry.stop.at;
                const int32_t row = rowOf(stop.track);
                const TrackReport* track = row >= 0 ? &image.tracks[static_cast<size_t>(row)] : nullptr;
                image.runMarks.push_back(stopMark(header, track, f, stop));
            }
        }
    }

    D88Reader& reader;
    ListingBudget& budget;
    MetRecords met;
    std::unordered_map<uint64_t, ListingPlace> listedAt;  // at most the budget's records
    // The image's row of each track, kNoRow for an absent one, kUnshownRow
    // for one the report does not show.
    int32_t rowOfTrack[kTrackSlots] = {};
    // The records of the track read last, with its walk's facts.
    std::vector<TrackRecord> chain;
    int32_t searchable = 0;
    bool tooLong = false;
    std::vector<uint8_t> buffer;
};

}  // namespace

int32_t listingBudgetFor(uint64_t fileSize)
{
    const uint64_t proportional = std::max<uint64_t>(fileSize / kSectorHeaderSize, kLeastListingBudget);
    return static_cast<int32_t>(std::min<uint64_t>(proportional, kListingBudget));
}

RunOutcome CatalogueReport::outcome() const
{
    // d88cut writes nothing when no byte arrived, and pads a short run.
    if (delivered == 0) {
        return RunOutcome::Skipped;
    }
    return delivered < file.length ? RunOutcome::Short : RunOutcome::Complete;
}

FileReport buildFileReport(D88Reader& reader, const std::string& path, uint64_t fileSize)
{
    FileReport report;
    report.path = path;
    report.listing.entries = listingBudgetFor(fileSize);
    report.notD88 = notD88Reasons(reader.imageCount() > 0 ? &reader.image(0) : nullptr, fileSize);
    ReportBuilder builder(reader, report.listing);
    for (int32_t i = 0; i < reader.imageCount() && !reader.readFailed() && report.notD88.empty(); ++i) {
        report.images.push_back(builder.image(i));
        report.images.back().headerProblems = checkHeader(reader.image(i), fileSize);
        report.images.back().missingBytes = missingBytes(reader.image(i), fileSize);
    }
    report.readFailed = reader.readFailed();
    report.readError = reader.readErrorNumber();
    return report;
}
