// The sentences the text report and the map share, each made in one place,
// so that a wording changes here and nowhere else. Every sentence is plain
// ASCII but for the path, which is shown as display_text shows it.
#ifndef D88CUT_D88INFO_REPORT_WORDS_H
#define D88CUT_D88INFO_REPORT_WORDS_H

#include <cstdint>
#include <string>

#include "cli/display_text.h"
#include "d88info/disk_report.h"

const char* plural(int64_t count, const char* one, const char* many);

// The name a report gives a disk kind: "Disk A", or "neither disk" for none.
const char* diskLabel(const DiskKind* kind);

// The report's first line: the path and its images, or why it is no D88 file.
// The path reads in form.
std::string fileLine(const FileReport& report, TextForm form);
// What the listing budget left out, once it was reached.
std::string budgetWords(const ListingBudget& budget);

// "Disk A (signature byte 0xC3)", or why no signature was read.
std::string recognitionWords(const ImageReport& image);
std::string cutShortWords(int64_t missingBytes);
std::string sameTracksWords(int32_t image);

// A track that lists no record of its own: why, and where its records are.
std::string trackStateWords(const TrackReport& track);
// What a listed track's line adds after its records, each note on its own.
std::string listingStopsWords();
std::string tooLongWords();
std::string unlistedRecordsWords(int32_t count);
std::string continuesWords(const ListingPlace& place);
std::string unlistedTracksWords(int32_t count);

// Why the sector a diagnosis names delivered too little.
std::string describeStop(const SectorDiagnosis& stop);
// What is wrong with a marked record of track.
std::string describeMarks(const SectorReport& sector, int32_t track);

// What d88cut makes of a short or skipped run, and why.
std::string outcomeWords(const CatalogueReport& entry);
// "d88cut writes 19 files (0 short) and skips 0"
std::string writesWords(const ImageReport& image);

#endif
