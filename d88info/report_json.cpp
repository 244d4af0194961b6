// The report as one compact JSON document.
#include <cstddef>
#include <utility>

#include "cli/text_format.h"
#include "cli/utf8_check.h"
#include "d88info/disk_report.h"
#include "d88info/printing.h"

namespace {

// Writes one JSON document, compact, putting the commas between members and
// elements itself.
class JsonWriter {
public:
    explicit JsonWriter(ReportOutput& destination) : output(destination), text(destination.text()) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Member names are the report's own ASCII words.
    void key(const char* name)
    {
        separate();
        text += '"';
        text += name;
        text += "\":";
        afterKey = true;
    }
    void value(int64_t number)
    {
        separate();
        appendDecimal(text, number);
    }
    void value(bool truth)
    {
        separate();
        text += truth ? "true" : "false";
    }
    void value(const std::string& string)
    {
        separate();
        appendString(string);
    }
    // The report's own names and words: ASCII without quotes or backslashes.
    void value(const char* word)
    {
        separate();
        text += '"';
        text += word;
        text += '"';
    }
    void null()
    {
        separate();
        text += "null";
    }

    template <typename Value>
    void member(const char* name, const Value& content)
    {
        key(name);
        value(content);
    }
    void member(const char* name, int32_t number) { member(name, static_cast<int64_t>(number)); }

    // name's string, followed by "<name>Bytes": true when it is not valid
    // UTF-8 and its characters stand for bytes.
    void textMember(const std::string& name, const std::string& bytes)
    {
        member(name.c_str(), bytes);
        if (!isValidUtf8(bytes)) {
            member((name + "Bytes").c_str(), true);
        }
    }

    // An element or member value that is JSON already. Returns where it now
    // lies, for the caller to write in what varies; good until the next write.
    char* rawValue(const std::string& json)
    {
        separate();
        text += json;
        return &text[text.size() - json.size()];
    }

    // Between two listings: the text so far may go to the output's stream.
    void pieceDone() { output.pieceDone(); }

private:
    void open(char bracket)
    {
        separate();
        text += bracket;
        firstInContainer = true;
    }
    void close(char bracket)
    {
        text += bracket;
        firstInContainer = false;
    }
    void separate()
    {
        if (afterKey) {
            afterKey = false;
        } else if (!firstInContainer) {
            text += ',';
        }
        firstInContainer = false;
    }
    // Names and paths that hold text (valid UTF-8) are written as that text.
    // Any other string keeps every byte: each byte outside printable ASCII
    // becomes the character \u00XX, and textMember marks such a string so
    // that a reader knows to take its characters back as bytes.
    void appendString(const std::string& bytes)
    {
        if (!isValidUtf8(bytes)) {
            text += quotedAscii(bytes, "\\u%04x");
            return;
        }
        text += '"';
        // Runs of characters that need no escape go in whole.
        size_t plainFrom = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte != '"' && byte != '\\' && byte >= 0x20 && byte != 0x7F) {
                continue;
            }
            text.append(bytes, plainFrom, i - plainFrom);
            plainFrom = i + 1;
            if (byte == '"' || byte == '\\') {
                text += '\\';
                text += static_cast<char>(byte);
            } else {
                appendFormatted(text, "\\u%04x", static_cast<unsigned>(byte));
            }
        }
        text.append(bytes, plainFrom, std::string::npos);
        text += '"';
    }

    ReportOutput& output;
    std::string& text;
    bool firstInContainer = true;
    bool afterKey = false;
};

const char* markName(int index)
{
    static const char* const kMarkNames[] = {"off-position", "size-code", "data-size", "unreachable"};
    return kMarkNames[index];
}

const char* trackStateName(TrackState state)
{
    switch (state) {
    case TrackState::Listed:
        return "listed";
    case TrackState::OffsetOutside:
        return "offset-outside";
    case TrackState::NoHeader:
        return "no-header";
    case TrackState::SameAsEarlier:
        return "same-as-earlier";
    }
    return "";
}

const char* outcomeName(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Complete:
        return "complete";
    case RunOutcome::Short:
        return "short";
    case RunOutcome::Skipped:
        return "skipped";
    }
    return "";
}

void writeStop(JsonWriter& json, const SectorDiagnosis& stop)
{
    json.beginObject();
    json.member("problem", lookupStatusName(stop.problem));
    json.member("reason", describeStop(stop));
    json.member("track", stop.at.track);
    json.member("c", int32_t{stop.at.id.c});
    json.member("h", int32_t{stop.at.id.h});
    json.member("r", int32_t{stop.at.id.r});
    json.member("n", int32_t{stop.at.id.n});
    json.member("trackOffset", stop.trackOffset);
    json.member("wanted", stop.wanted);
    json.member("delivered", stop.delivered);
    json.member("dataSize", stop.dataSize);
    json.endObject();
}

// A track's records as JSON objects. A listing may hold tens of thousands
// of records, and from one to the next mostly R changes. So an element is
// kept and each record's R written into a copy of it; it is made again when
// the rest of the record or its marks change, or R takes another number of
// digits.
class SectorWriter {
public:
    explicit SectorWriter(int32_t track) : marks(track) {}

    void write(JsonWriter& json, const SectorReport& sector)
    {
        const ListedRecord& record = sector.record;
        if (kept.outdatedFor(sector)) {
            element = "{\"c\":";
            appendDecimal(element, record.id.c);
            element += ",\"h\":";
            appendDecimal(element, record.id.h);
            element += ",\"r\":";
            rAt = element.size();
            appendDecimal(element, record.id.r);
            element += ",\"n\":";
            appendDecimal(element, record.id.n);
            element += ",\"recordCount\":";
            appendDecimal(element, record.recordCount);
            element += ",\"dataSize\":";
            appendDecimal(element, record.dataSize);
            element += ',';
            appendTail(element, sector);
        }
        writeDecimal(json.rawValue(element) + rAt, record.id.r);
    }

private:
    // "marks":[...] and "note":"..." to the closing brace.
    void appendTail(std::string& text, const SectorReport& sector)
    {
        if (!sector.marked()) {
            text += "\"marks\":[]}";
            return;
        }
        text += "\"marks\":[";
        const bool flags[] = {sector.offPosition, sector.sizeCodeNotOne, sector.dataSizeDiffers,
                              sector.unreachable};
        bool first = true;
        for (int i = 0; i < 4; ++i) {
            if (flags[i]) {
                text += first ? "\"" : ",\"";
                text += markName(i);
                text += '"';
                first = false;
            }
        }
        // The words are the report's own ASCII, with no quote or backslash.
        text += "],\"note\":\"" + marks.of(sector) + "\"}";
    }

    MarksWords marks;
    KeptLine kept;
    size_t rAt = 0;
    std::string element;
};

// record counts from 0, as the elements of "sectors" do.
void writePlace(JsonWriter& json, const ListingPlace& place)
{
    json.beginObject();
    json.member("image", place.image);
    json.member("track", place.track);
    json.member("record", place.record);
    json.endObject();
}

void writeTrack(JsonWriter& json, const TrackReport& track)
{
    json.beginObject();
    json.member("index", track.index);
    json.member("cylinder", track.index / 2);
    json.member("head", track.index % 2);
    json.member("offset", track.offset);
    json.member("state", trackStateName(track.state));
    json.member("listingFull", track.listingFull);
    if (track.state == TrackState::SameAsEarlier) {
        json.key("sameAs");
        writePlace(json, track.sameAs);
    }
    if (track.continuesAs.image >= 0) {
        json.key("continuesAs");
        writePlace(json, track.continuesAs);
    }
    json.key("sectors");
    json.beginArray();
    SectorWriter sectors(track.index);
    for (const SectorReport& sector : track.sectors) {
        sectors.write(json, sector);
    }
    json.endArray();
    json.endObject();
}

void writeRecognition(JsonWriter& json, const ImageReport& image)
{
    json.beginObject();
    const Recognition& recognition = image.recognition;
    json.key("disk");
    if (recognition.kind == nullptr) {
        json.null();
    } else {
        json.value(recognition.kind->name);
    }
    json.key("signatureByte");
    if (recognition.signatureRead.delivered > 0) {
        json.value(int64_t{recognition.firstByte});
    } else {
        json.null();
    }
    json.key("missing");
    if (recognition.signatureRead.delivered == 0) {
        writeStop(json, image.signatureMissing);
    } else {
        json.null();
    }
    json.endObject();
}

void writeCatalogueEntry(JsonWriter& json, const CatalogueReport& entry)
{
    const CatalogueFile& file = entry.file;
    json.beginObject();
    json.member("name", file.name);
    json.member("track", file.start.track);
    json.member("c", int32_t{file.start.id.c});
    json.member("h", int32_t{file.start.id.h});
    json.member("r", int32_t{file.start.id.r});
    json.member("n", int32_t{file.start.id.n});
    json.member("length", file.length);
    json.member("delivered", entry.delivered);
    json.member("outcome", outcomeName(entry.outcome()));
    json.key("stop");
    if (entry.outcome() == RunOutcome::Complete) {
        json.null();
    } else {
        writeStop(json, entry.stop);
    }
    json.endObject();
}

void writeHeaderProblems(JsonWriter& json, const std::vector<HeaderProblem>& problems)
{
    json.beginArray();
    for (const HeaderProblem& problem : problems) {
        json.beginObject();
        json.member("problem", headerProblemName(problem.kind));
        json.member("reason", problem.reason);
        json.endObject();
    }
    json.endArray();
}

void writeImage(JsonWriter& json, const ImageReport& image)
{
    json.beginObject();
    json.member("index", image.index);
    json.member("offset", image.offset);
    // Every image's header is read once, in the scan that finds it; the
    // member stays for readers of earlier reports.
    json.member("headerRead", true);
    json.member("diskSize", image.diskSize);
    json.textMember("name", image.name);
    json.member("media", image.media);
    json.member("mediaName", mediaName(image.media));
    json.member("missingBytes", image.missingBytes);
    json.key("headerProblems");
    writeHeaderProblems(json, image.headerProblems);
    if (image.sameTracksAs >= 0) {
        json.member("tracksSameAs", image.sameTracksAs);
    }
    json.key("recognition");
    writeRecognition(json, image);
    json.key("tracks");
    json.beginArray();
    for (const TrackReport& track : image.tracks) {
        writeTrack(json, track);
        json.pieceDone();
    }
    json.endArray();
    json.key("catalogue");
    json.beginArray();
    for (const CatalogueReport& entry : image.catalogue) {
        writeCatalogueEntry(json, entry);
    }
    json.endArray();
    json.endObject();
}

}  // namespace

void printJson(const FileReport& report, ReportOutput& output)
{
    JsonWriter json(output);
    json.beginObject();
    json.textMember("file", report.path);
    json.member("verdict", report.notD88.empty() ? "d88" : "not-d88");
    json.key("problems");
    writeHeaderProblems(json, report.notD88);
    json.member("imageCount", static_cast<int64_t>(report.images.size()));
    json.key("images");
    json.beginArray();
    for (const ImageReport& image : report.images) {
        writeImage(json, image);
    }
    json.endArray();
    json.endObject();
    output.text() += '\n';
}

std::string reportJson(const FileReport& report)
{
    ReportOutput output;
    printJson(report, output);
    return std::move(output.text());
}
