// The page's way into the cut and the report, through embind: the bytes of
// one D88 file in, and out what d88cut would write and say and what d88info
// would print for the same bytes. Nothing here touches a file or the
// network; the bytes and everything made of them stay in memory.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/text_format.h"
#include "d88/byte_source.h"
#include "d88/d88_reader.h"
#include "d88cut/cut.h"
#include "d88info/disk_report.h"
#include "d88info/report_printers.h"
#include "d88info/report_words.h"

namespace {

// What became of one catalogue file of a recognised image, as the page's
// table shows it.
enum class FileFate { Written, Short, Skipped, EarlierKept, Failed };

// "written", "short", "skipped", "earlier-kept", "failed".
const char* fileFateName(FileFate fate)
{
    switch (fate) {
    case FileFate::Written:
        return "written";
    case FileFate::Short:
        return "short";
    case FileFate::Skipped:
        return "skipped";
    case FileFate::EarlierKept:
        return "earlier-kept";
    case FileFate::Failed:
        return "failed";
    }
    return "failed";
}

struct CatalogueRow {
    int32_t image;
    const CatalogueFile* file;
    int32_t delivered;
    FileFate fate;
    std::string reason;  // empty for a file written whole
};

// A JSON string: the bytes of text, which is UTF-8, with quotes, backslashes
// and controls escaped.
void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendFormatted(out, "\\u%04x", static_cast<unsigned>(byte));
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string jsonString(const std::string& text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

// One analysis of one file. JavaScript makes it with the address of the
// bytes it copied into the module's memory, reads what it needs, and
// deletes it.
class PageAnalysis {
public:
    PageAnalysis(uintptr_t address, uint32_t size, const std::string& name)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(address);
        {
            ByteSource source(bytes, size);
            D88Reader reader(source);
            report = buildFileReport(reader, name, size);
        }
        ByteSource source(bytes, size);
        D88Reader reader(source);
        std::vector<CutMessage> messages;
        summary = cutCatalogues(
            reader, [this](const char* file, const uint8_t* data, size_t length) { return files.write(file, data, length); },
            [&messages](const CutMessage& message) { messages.push_back(message); });
        for (const CutMessage& message : messages) {
            take(message);
        }
        for (const ImageReport& image : report.images) {
            for (const CatalogueReport& entry : image.catalogue) {
                reasons[{image.index, entry.file.name}] = outcomeWords(entry);
            }
        }
        for (CatalogueRow& row : rows) {
            if (row.fate == FileFate::Short || row.fate == FileFate::Skipped) {
                row.reason = reasons[{row.image, row.file->name}];
            }
        }
    }

    // Everything but the files' bytes and the three reports, as one JSON document.
    std::string summaryJson() const
    {
        std::string out = "{\"file\":" + jsonString(report.path);
        out += formatted(",\"d88\":%s,\"recognised\":%s,\"readFailed\":%s", report.notD88.empty() ? "true" : "false",
                         summary.anyRecognised ? "true" : "false", summary.readFailed ? "true" : "false");
        out += ",\"images\":[";
        for (size_t i = 0; i < report.images.size(); ++i) {
            const ImageReport& image = report.images[i];
            out += i == 0 ? "{" : ",{";
            appendFormatted(out, "\"index\":%d,\"offset\":%lld,\"name\":", image.index,
                            static_cast<long long>(image.offset));
            appendJsonString(out, echoed(image.name));
            out += ",\"disk\":";
            out += image.recognition.kind != nullptr ? jsonString(image.recognition.kind->name) : "null";
            out += ",\"recognition\":" + jsonString(recognitionWords(image));
            out += ",\"message\":" + (recognisedLines.count(image.index) != 0
                                          ? jsonString(recognisedLines.at(image.index))
                                          : std::string("null"));
            out += "}";
        }
        out += "],\"events\":[";
        for (size_t i = 0; i < events.size(); ++i) {
            out += i == 0 ? "" : ",";
            out += events[i];
        }
        out += "],\"catalogue\":[";
        for (size_t i = 0; i < rows.size(); ++i) {
            const CatalogueRow& row = rows[i];
            out += i == 0 ? "{" : ",{";
            appendFormatted(out, "\"image\":%d,\"name\":\"%s\",\"length\":%d,\"delivered\":%d,\"outcome\":\"%s\"",
                            row.image, row.file->name, row.file->length, row.delivered, fileFateName(row.fate));
            out += ",\"reason\":" + jsonString(row.reason) + "}";
        }
        out += "],\"files\":[";
        for (size_t i = 0; i < files.files().size(); ++i) {
            const MemoryFile& file = files.files()[i];
            out += i == 0 ? "{" : ",{";
            appendFormatted(out, "\"name\":\"%s\",\"size\":%zu}", file.name.c_str(), file.bytes.size());
        }
        out += "]}";
        return out;
    }

    int fileCount() const { return static_cast<int>(files.files().size()); }
    std::string fileName(int index) const { return files.files().at(static_cast<size_t>(index)).name; }
    // A view into the module's memory, good until this object is deleted or
    // the memory grows: JavaScript copies it at once.
    emscripten::val fileBytes(int index) const
    {
        const std::vector<uint8_t>& bytes = files.files().at(static_cast<size_t>(index)).bytes;
        return emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
    }

    // Each report as a view of its UTF-8 bytes in the module's memory, good
    // until the next report is asked for: JavaScript decodes it at once, in
    // one pass, where a returned string would be scanned byte by byte.
    emscripten::val textView() { return printed(printText); }
    emscripten::val jsonView() { return printed(printJson); }
    emscripten::val svgView() { return printed(printSvg); }

private:
    emscripten::val printed(void (*print)(const FileReport&, ReportOutput&))
    {
        ReportOutput output;
        print(report, output);
        output.finish();
        lastReport = std::move(output.text());
        return emscripten::val(emscripten::typed_memory_view(lastReport.size(),
                                                             reinterpret_cast<const uint8_t*>(lastReport.data())));
    }

    void take(const CutMessage& message)
    {
        std::string event = "{\"event\":\"" + std::string(cutEventName(message.event)) + "\"";
        appendFormatted(event, ",\"image\":%d", message.image);
        if (message.file != nullptr) {
            appendFormatted(event, ",\"file\":\"%s\"", message.file->name);
        }
        event += ",\"line\":" + jsonString(cutMessageLine(message)) + "}";
        events.push_back(event);
        switch (message.event) {
        case CutEvent::Recognised:
            recognisedLines[message.image] = cutMessageLine(message);
            break;
        case CutEvent::Cutting:
            rows.push_back(CatalogueRow{message.image, message.file, message.delivered,
                                        message.delivered < message.file->length ? FileFate::Short : FileFate::Written,
                                        ""});
            break;
        case CutEvent::FirstSectorUnread:
            rows.push_back(CatalogueRow{message.image, message.file, 0, FileFate::Skipped, ""});
            break;
        case CutEvent::EarlierCopyKept:
            rows.push_back(CatalogueRow{message.image, message.file, message.delivered, FileFate::EarlierKept,
                                        formatted("image %d delivers %d of %d bytes, image %d delivered %d; the copy "
                                                  "from image %d is kept",
                                                  message.image, message.delivered, message.file->length,
                                                  message.keptImage, message.keptDelivered, message.keptImage)});
            break;
        case CutEvent::IsInput:
        case CutEvent::WriteFailed:
            if (!rows.empty()) {
                rows.back().fate = FileFate::Failed;
                rows.back().reason = cutMessageLine(message);
            }
            break;
        case CutEvent::TrackTooLong:
        case CutEvent::ShortRun:
            break;
        }
    }

    FileReport report;
    CutSummary summary;
    MemoryFiles files;
    std::vector<std::string> events;  // each one JSON object
    std::vector<CatalogueRow> rows;
    std::map<int32_t, std::string> recognisedLines;
    std::map<std::pair<int32_t, std::string>, std::string> reasons;
    std::string lastReport;  // the one the latest view shows
};

}  // namespace

EMSCRIPTEN_BINDINGS(d88cut_page)
{
    emscripten::class_<PageAnalysis>("PageAnalysis")
        .constructor<uintptr_t, uint32_t, const std::string&>()
        .function("summaryJson", &PageAnalysis::summaryJson)
        .function("fileCount", &PageAnalysis::fileCount)
        .function("fileName", &PageAnalysis::fileName)
        .function("fileBytes", &PageAnalysis::fileBytes)
        .function("textView", &PageAnalysis::textView)
        .function("jsonView", &PageAnalysis::jsonView)
        .function("svgView", &PageAnalysis::svgView);
}
