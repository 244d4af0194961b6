// Arbitrary bytes as a D88 file, reported on as d88info does: the JSON must
// parse and say what the text says, the map must be well-formed XML, and
// every form must stay within the bound the report keeps on any input. A
// broken promise aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "d88info/disk_report.h"
#include "testsupport/report_strings.h"
#include "testsupport/xml_check.h"

namespace {

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "report_fuzzer: %s\n", why.c_str());
    std::abort();
}

// What the checks need of the JSON, gathered while it is parsed, without
// building the document: the image count, and the delivered count of each
// catalogue entry of each image. Parsing a whole document of tens of
// thousands of records would take most of each run.
class ReportShape {
public:
    int64_t imageCount = -1;
    std::vector<std::vector<int64_t>> delivered;  // per image, per catalogue entry

    bool null() { return element(); }
    bool boolean(bool) { return element(); }
    bool number_integer(int64_t number) { return numberAt(number); }
    bool number_unsigned(uint64_t number) { return numberAt(static_cast<int64_t>(number)); }
    bool number_float(double, const std::string&) { return element(); }
    bool string(std::string&) { return element(); }
    bool binary(nlohmann::json::binary_t&) { return element(); }
    bool key(std::string& name)
    {
        frames.back().key = name;
        return true;
    }
    bool start_object(size_t) { return open(false); }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }

private:
    struct Frame {
        bool array;
        std::string key;    // the member being read, in an object
        int64_t count = 0;  // elements begun so far, in an array
    };

    // Where the value about to be read sits: the index of an image, and of
    // a catalogue entry in it, or -1.
    bool inImages() const { return frames.size() >= 2 && frames[0].key == "images" && frames[1].array; }
    bool inCatalogue() const
    {
        return frames.size() >= 4 && inImages() && frames[2].key == "catalogue" && frames[3].array;
    }

    bool element()
    {
        if (!frames.empty() && frames.back().array) {
            ++frames.back().count;
        }
        return true;
    }
    bool open(bool array)
    {
        element();
        if (frames.size() == 2 && inImages()) {
            delivered.emplace_back();  // an image
        } else if (frames.size() == 4 && inCatalogue()) {
            delivered.back().push_back(-1);  // a catalogue entry
        }
        frames.push_back(Frame{array, "", 0});
        return true;
    }
    bool close()
    {
        frames.pop_back();
        return true;
    }
    bool numberAt(int64_t number)
    {
        element();
        if (frames.size() == 1 && frames[0].key == "imageCount") {
            imageCount = number;
        } else if (frames.size() == 5 && inCatalogue() && frames[4].key == "delivered") {
            delivered.back().back() = number;
        }
        return true;
    }

    std::vector<Frame> frames;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteSource source(data, size);
    D88Reader reader(source);
    const FileReport report = buildFileReport(reader, "fuzz.d88", size);
    const std::string text = reportText(report);
    const std::string json = reportJson(report);
    const std::string svg = reportSvg(report);
    const size_t bound = reportSizeBound(size);
    if (text.size() > bound || json.size() > bound || svg.size() > bound) {
        fail("a report larger than its bound");
    }
    const std::string svgProblem = xmlProblem(svg);
    if (!svgProblem.empty()) {
        fail("the map is not well-formed XML: " + svgProblem);
    }
    ReportShape shape;
    if (!nlohmann::json::sax_parse(json, &shape)) {
        fail("the JSON does not parse");
    }
    if (shape.imageCount != static_cast<int64_t>(report.images.size()) ||
        shape.delivered.size() != report.images.size()) {
        fail("the JSON counts other images");
    }
    for (const ImageReport& image : report.images) {
        const std::vector<int64_t>& shown = shape.delivered[static_cast<size_t>(image.index)];
        if (shown.size() != image.catalogue.size()) {
            fail("the JSON lists another catalogue");
        }
        for (size_t i = 0; i < image.catalogue.size(); ++i) {
            const CatalogueReport& entry = image.catalogue[i];
            if (shown[i] != entry.delivered) {
                fail("the JSON and the model disagree on a run");
            }
            char line[64];
            std::snprintf(line, sizeof line, "    %-9s %5d of %5d bytes", entry.file.name, entry.delivered,
                          entry.file.length);
            if (text.find(line) == std::string::npos) {
                fail(std::string("the text does not say what the JSON says of ") + entry.file.name);
            }
        }
    }
    return 0;
}
