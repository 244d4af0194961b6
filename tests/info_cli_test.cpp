// d88info's command line end to end: the usage and the faults it names, the
// reasons it cannot read a file, and the report as each output shows names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

#include "testsupport/d88_fixture.h"
#include "testsupport/report_shapes.h"
#include "testsupport/terminal_runner.h"
#include "testsupport/xml_check.h"
#include "tests/tool_under_test.h"

namespace fs = std::filesystem;

namespace {

// The first line of every usage fault and the start of the help text; like all expected output
// here, it is compared only after passing through lines().
const std::string kUsage = "Usage: d88info [--json | --svg] FILE\n";

// What is in a directory: each name with its size, or -1 for a directory.
std::map<std::string, std::intmax_t> listing(const fs::path& directory)
{
    // A std::map keeps the entries sorted by name, so a listing taken before a run and one taken
    // after compare equal whatever order directory_iterator yields them in.
    std::map<std::string, std::intmax_t> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        // Anything that is not a regular file is recorded as -1. A new directory therefore shows
        // up as a new key, and a rewritten file shows up as a changed size.
        entries[entry.path().filename().string()] =
            entry.is_regular_file() ? static_cast<std::intmax_t>(entry.file_size()) : -1;
    }
    return entries;
}

// text as it stands in XML character data.
std::string xmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char ch : text) {
        // Only the double quote and the ampersand are replaced. For example, "caf\xE9" with its
        // quotes becomes &quot;caf\xE9&quot;, the form the SVG is searched for.
        escaped += ch == '"' ? std::string("&quot;") : ch == '&' ? std::string("&amp;") : std::string(1, ch);
    }
    return escaped;
}

// True only when every byte is printable ASCII (0x20 to 0x7E) or a line ending. A tab or an 0x1B
// byte fails the test, and an empty string passes it.
bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char ch) {
        // The cast makes bytes from 0x80 up compare as 128 to 255 rather than as negative values,
        // so they fail the range test.
        const auto byte = static_cast<unsigned char>(ch);
        return byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7F);
    });
}

// The bundled sample: Disk A, then Disk B.
Bytes sampleImage()
{
    // Two standard disks are joined in one file, so the report must count 2 images. Their
    // signature bytes 0xC3 and 0x08 are the ones the recognition lines name.
    return concatenate({standardDisk('A', 0xC3, "SAMPLE DISK A").build(), standardDisk('B', 0x08, "SAMPLE DISK B").build()});
}

// A Disk A that loses ADPCM106's track, the sector where ADPCM101 starts,
// and most of the third sector of MUS106.
Bytes damagedDiskA()
{
    D88ImageBuilder disk = standardDisk('A', 0xC3, "DAMAGED");
    // Track 74 goes whole, sector 5 of track 63 goes, and sector 13 of track 56 keeps only ten
    // 0x99 bytes. The later tests expect exactly these three faults.
    disk.removeTrack(74).removeSector(63, 5).setSectorData(56, 13, Bytes(10, 0x99));
    return disk.build();
}

// Each test gets its own scratch directory and runs the tool there, so relative operands such as
// "a.d88" name files written into it.
class InfoCommandTest : public ::testing::Test {
protected:
    ToolResult run(const std::vector<std::string>& args) { return runD88Info(args, scratch.path()); }

    // The bytes are always stored as input.d88, and the options come before that name. The write
    // is an EXPECT, so the run still happens and its result is still checked if writing fails.
    ToolResult runOn(const Bytes& bytes, const std::vector<std::string>& options = {})
    {
        EXPECT_TRUE(writeBytes(scratch.file("input.d88"), bytes));
        std::vector<std::string> args = options;
        args.push_back("input.d88");
        return run(args);
    }

    ScratchDirectory scratch;
};

TEST_F(InfoCommandTest, WrongCommandLinesPrintUsage)
{
    ASSERT_TRUE(writeBytes(scratch.file("a.d88"), sampleImage()));
    // Each of these has the wrong number of file operands. "--" ends the options, so its case has
    // two operands, "--json" and "a.d88", and that draws the usage alone.
    const std::vector<std::string> counts[] = {{}, {"a.d88", "a.d88"}, {"--json"}, {"--svg"}, {"--", "--json", "a.d88"}};
    for (const auto& args : counts) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // A bare usage line with status 1 and nothing on standard output: no fault line is added
        // for a wrong operand count.
        EXPECT_EQ(result.err, lines(kUsage));
    }
    // Any other fault: the usage line, then one line that names it.
    struct Case {
        std::vector<std::string> args;
        std::string fault;
    };
    // The fault names options in the order given; "--json" after the operand is still read as an
    // option. "-d" belongs to d88cut and is unknown here.
    const Case faults[] = {
        {{"--verbose", "a.d88"}, "unknown option '--verbose'"},
        {{"-j", "a.d88"}, "unknown option '-j'"},
        {{"-"}, "standard input ('-') cannot be read; give the file's name"},
        {{"--json", "--json", "a.d88"}, "option '--json' is given more than once"},
        {{"--svg", "--svg", "a.d88"}, "option '--svg' is given more than once"},
        {{"--json", "--svg", "a.d88"}, "options '--json' and '--svg' cannot be used together"},
        {{"--svg", "a.d88", "--json"}, "options '--svg' and '--json' cannot be used together"},
        {{"--json=yes", "a.d88"}, "option '--json' takes no value"},
        {{"-d", "out", "a.d88"}, "unknown option '-d'"},
    };
    for (const Case& c : faults) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolResult result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // Each fault is the usage line followed by one line that names the fault and ends with the
        // pointer to --help.
        EXPECT_EQ(result.err, lines(kUsage + "d88info: " + c.fault + "; see 'd88info --help'\n"));
    }
}

TEST_F(InfoCommandTest, HelpVersionAndDoubleDash)
{
    // Help wins over everything else: with a file operand, and even after an unknown option, it
    // still exits 0.
    std::vector<std::vector<std::string>> helps = {{"a.d88", "--help"}, {"-h"}, {"--bad", "-h"}};
    // "/?" is tried only when the tool runs under Wine.
    if (toolsRunUnderWine()) {
        helps.push_back({"/?"});
    }
    for (const auto& args : helps) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolResult help = run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // A position of 0 means the help text begins with the usage line itself.
        EXPECT_EQ(help.out.find(lines(kUsage)), 0u);
        EXPECT_NE(help.out.find("--json"), std::string::npos);
    }
    const ToolResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // D88CUT_PROJECT_VERSION is spliced into the literal at compile time, so the version line is
    // compared exactly.
    EXPECT_EQ(version.out, lines("d88info " D88CUT_PROJECT_VERSION "\n"
                                 "Copyright (C) 2026 the d88cut developers\n"
                                 "License MIT <https://opensource.org/licenses/MIT>\n"
                                 "This is free software: you are free to change and redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.\n"));

    // A name that begins with a dash can be reached after "--" or behind a "./" prefix, and all
    // three forms must read it.
    ASSERT_TRUE(writeBytes(scratch.file("-x.d88"), sampleImage()));
    for (const auto& args : {std::vector<std::string>{"--", "-x.d88"}, std::vector<std::string>{"--json", "--", "-x.d88"},
                             std::vector<std::string>{"./-x.d88"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolResult result = run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The report quotes the path, so the name followed by a closing quote proves the file was
        // read under that name.
        EXPECT_NE(result.out.find("-x.d88\""), std::string::npos) << result.out;
    }
}

// The same reasons d88cut gives, after the path quoted as the report quotes it.
TEST_F(InfoCommandTest, UnreadableFilesAreNamedWithTheReason)
{
    // A directory is given a .d88 name so that it draws "is a directory" rather than "no such
    // file".
    fs::create_directory(scratch.path() / "folder.d88");
    struct Case {
        std::string path;
        std::string message;
    };
    // The third path holds control bytes. The expected message shows them as \x escapes inside the
    // quotes, so none of them reaches standard error raw.
    const Case cases[] = {
        {"missing.d88", "d88info: cannot open or read \"missing.d88\": no such file\n"},
        {"folder.d88", "d88info: cannot open or read \"folder.d88\": is a directory\n"},
        {"\x1B]2;title\x07.d88", "d88info: cannot open or read \"\\x1B]2;title\\x07.d88\": no such file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolResult result = run({c.path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, lines(c.message));
    }
}

TEST_F(InfoCommandTest, AFifoIsNotARegularFile)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "a POSIX named pipe means nothing to the emulated program";
    }
    // The command put before the tool makes the FIFO and runs the tool under timeout. Opening a
    // FIFO with no writer blocks, so a program that tried to read it would be stopped after 20
    // seconds instead of hanging the suite.
    const ToolResult result = runTool(D88INFO_TOOL, {"pipe.d88"}, scratch.path(), "mkfifo pipe.d88 && timeout 20");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "d88info: cannot open or read \"pipe.d88\": not a regular file\n");
}

// Disk names and paths read as text wherever the output is UTF-8: the JSON,
// the map, a UTF-8 terminal; a name in Shift-JIS is decoded there, and the
// JSON keeps its bytes besides. Elsewhere they keep today's ASCII quoting,
// and no control reaches any output raw: not C0, not DEL, not C1.
TEST_F(InfoCommandTest, NamesReadAsTextWhereTheOutputIsUtf8)
{
    struct Case {
        std::string file;
        std::string diskName;
        std::string ascii;      // the disk name in the text report on a pipe
        std::string utf8;       // the same where the output is UTF-8
        std::string jsonName;   // the name member as the document holds it
        // True when the JSON follows the name member with "nameBytes":true.
        bool jsonBytes;
        std::string shiftJis;   // nameShiftJis, or "" where there is none
        std::string jsonFile;   // the file member
    };
    // First case: a UTF-8 name that ends in the two bytes C2 9B. Second: Shift-JIS bytes that are
    // not UTF-8, which the JSON holds as one code point per byte and decodes in nameShiftJis.
    // Third: a lone 0xE9 byte with no Shift-JIS form, while the file's own name carries C2 9B.
    const Case cases[] = {
        {"ディスク.d88", "ディスク\xC2\x9B" "1m", "\"\\xE3\\x83\\x87\\xE3\\x82\\xA3\\xE3\\x82\\xB9\\xE3\\x82\\xAF\\xC2\\x9B1m\"",
         "\"ディスク\\xC2\\x9B1m\"", "\"ディスク\\u009b1m\"", false, "", "\"ディスク.d88\""},
        {"plain.d88", "\x83\x66\x83\x42\x83\x58\x83\x4E \xB1\xB2", "\"\\x83f\\x83B\\x83X\\x83N \\xB1\\xB2\"",
         "\"ディスク ｱｲ\"", "\"\\u0083f\\u0083B\\u0083X\\u0083N \\u00b1\\u00b2\"", true, "ディスク ｱｲ",
         "\"plain.d88\""},
        {"c1\xC2\x9B.d88", "caf\xE9", "\"caf\\xE9\"", "\"caf\\xE9\"", "\"caf\\u00e9\"", true, "", "\"c1\\u009b.d88\""},
    };
    // Wine passes the program its words in the character set of its own
    // locale, which must be UTF-8 for these names to arrive whole.
    const std::string locale = "LC_ALL=C.UTF-8";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        ASSERT_TRUE(writeBytes(scratch.file(c.file), standardDisk('A', 0xC3, c.diskName).build()));
        // Standard output is a pipe here, so the report must stay ASCII with the name in its \x
        // quoting.
        const ToolResult text = runTool(D88INFO_TOOL, {c.file}, scratch.path(), locale, D88CUT_TOOL_EMULATOR);
        EXPECT_EQ(text.status, 0);
        EXPECT_TRUE(isAscii(text.out));
        EXPECT_NE(text.out.find(lines("  disk name    " + c.ascii + "\n")), std::string::npos) << text.out.substr(0, 200);

        const ToolResult json = runTool(D88INFO_TOOL, {"--json", c.file}, scratch.path(), locale, D88CUT_TOOL_EMULATOR);
        EXPECT_EQ(json.status, 0);
        EXPECT_NE(json.out.find("\"file\":" + c.jsonFile + ","), std::string::npos) << json.out.substr(0, 200);
        EXPECT_NE(json.out.find("\"name\":" + c.jsonName + (c.jsonBytes ? ",\"nameBytes\":true," : ",")),
                  std::string::npos)
            << json.out.substr(0, 300);
        // Parsing with no callback and no exceptions yields a discarded value when the output is
        // not valid JSON.
        const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded());
        const nlohmann::json& image = document["images"][0];
        // nameShiftJis is present exactly when the case expects a decoding.
        EXPECT_EQ(image.contains("nameShiftJis"), !c.shiftJis.empty());
        if (!c.shiftJis.empty()) {
            EXPECT_EQ(image["nameShiftJis"], c.shiftJis);
        }

        const ToolResult svg = runTool(D88INFO_TOOL, {"--svg", c.file}, scratch.path(), locale, D88CUT_TOOL_EMULATOR);
        EXPECT_EQ(svg.status, 0);
        // The map carries the UTF-8 form of the name, XML-escaped, between the same neighbours as
        // the other fields of its line.
        EXPECT_NE(svg.out.find(", disk name " + xmlEscaped(c.utf8) + ", media"), std::string::npos);
        EXPECT_EQ(xmlProblem(svg.out), "");
        // Neither the JSON nor the SVG holds the C2 9B pair or an 0x1B byte raw.
        for (const std::string& out : {json.out, svg.out}) {
            EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos);
            EXPECT_EQ(out.find('\x1B'), std::string::npos);
        }
        if (!toolsAreEmulated()) {
            // Only the native build runs on a terminal. There the UTF-8 locale lets the name show
            // as text.
            const TerminalResult terminal =
                runToolOnTerminal(D88INFO_TOOL, {c.file}, scratch.path(), "C.UTF-8", StandardOutputTo::Terminal);
            ASSERT_TRUE(terminal.started);
            EXPECT_EQ(terminal.status, 0);
            EXPECT_NE(terminal.terminal.find("  disk name    " + c.utf8 + "\n"), std::string::npos);
            // The first line names the file. The name with C2 9B keeps its escapes even on a UTF-8
            // terminal, while the Japanese name is printed as text.
            const std::string fileLine = c.file == "plain.d88" ? "\"plain.d88\": 1 image\n"
                                         : c.file[0] == 'c' ? "\"c1\\xC2\\x9B.d88\": 1 image\n"
                                                            : "\"ディスク.d88\": 1 image\n";
            EXPECT_EQ(terminal.terminal.find(fileLine), 0u) << terminal.terminal.substr(0, 100);
        }
    }
}

TEST_F(InfoCommandTest, SampleIsReportedWholeAndNothingIsWritten)
{
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), sampleImage()));
    // Listings taken before and after the run must match: reading the image creates and changes
    // nothing.
    const auto before = listing(scratch.path());
    const ToolResult result = run({"input.d88"});
    EXPECT_EQ(listing(scratch.path()), before);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(isAscii(result.out));
    // Each fragment must occur somewhere in the output; their order is not checked.
    const std::string expectedLines[] = {
        "\"input.d88\": 2 images\n\nimage 0 at offset 0\n",
        "  disk name    \"SAMPLE DISK A\"\n  media        0x00 (2D)\n  recognition  Disk A (signature byte 0xC3)\n",
        "    track  79  C 39 H 1  16 sectors  1-16\n  catalogue    19 files of Disk A\n"
        "    MUSDRV     3840 of  3840 bytes\n",
        "    ADPCM106  19712 of 19712 bytes\n  d88cut writes 19 files (0 short) and skips 0\n",
        "  disk name    \"SAMPLE DISK B\"\n",
        "  recognition  Disk B (signature byte 0x08)\n",
        "    ADPCM200  14592 of 14592 bytes\n  d88cut writes 2 files (0 short) and skips 0\n",
    };
    for (const std::string& expected : expectedLines) {
        EXPECT_NE(result.out.find(lines(expected)), std::string::npos) << expected;
    }
    // "! C " is the mark of a faulty sector, as in the "13! C 28" line of the damaged-disk test.
    EXPECT_EQ(result.out.find("! C "), std::string::npos) << "nothing is marked on the sample";
}

TEST_F(InfoCommandTest, DamagedDiskTextNamesEachShortOrSkippedEntry)
{
    const ToolResult result = runOn(damagedDiskA());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Track 63 lists its sectors as 1-4 6-16 because sector 5 is gone. MUS106 gets 512 = 2 × 256
    // bytes: its short third sector adds nothing. ADPCM100 gets 5120 = 20 sectors before the
    // missing one. 17 files means 19 minus the 2 skipped, and the 2 short files are among the 17.
    const std::string expectedLines[] = {
        "    track  56  C 28 H 0  16 sectors  1-12 13! 14-16\n"
        "        13! C 28 H 0 R 13 N 1: data size 10, not 256\n",
        "    track  63  C 31 H 1  15 sectors  1-4 6-16\n",
        "    MUS106      512 of  1280 bytes  short, the rest is zeros: sector C 28 H 0 R 13 N 1 of track 56 holds "
        "10 bytes, not 256\n",
        "    ADPCM100   5120 of  5376 bytes  short, the rest is zeros: track 63 has no sector C 31 H 1 R 5 N 1\n",
        "    ADPCM101      0 of  6912 bytes  not written: track 63 has no sector C 31 H 1 R 5 N 1\n",
        "    ADPCM106      0 of 19712 bytes  not written: track 74 is not in the image\n",
        "  d88cut writes 17 files (2 short) and skips 2\n",
    };
    for (const std::string& expected : expectedLines) {
        EXPECT_NE(result.out.find(lines(expected)), std::string::npos) << expected << result.out;
    }
    // The removed track gets no track line at all.
    EXPECT_EQ(result.out.find("track  74"), std::string::npos);
}

// The report is a forecast of d88cut: for every entry, a complete run is
// written as it is, a short one with a warning naming the bytes the report
// gives, and a skipped one not at all.
TEST_F(InfoCommandTest, JsonForecastsWhatD88CutDoes)
{
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), damagedDiskA()));
    const ToolResult info = run({"--json", "input.d88"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, "");
    EXPECT_TRUE(isAscii(info.out));
    // Giving the option after the file must produce output identical to giving it before.
    EXPECT_EQ(run({"input.d88", "--json"}).out, info.out);
    const std::string newline = lines("\n");
    ASSERT_GE(info.out.size(), newline.size());
    // The document ends with exactly one line ending, in the form lines() gives it.
    EXPECT_EQ(info.out.substr(info.out.size() - newline.size()), newline);
    const nlohmann::json json = nlohmann::json::parse(info.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << info.out;
    ASSERT_EQ(json["imageCount"].get<int64_t>(), 1);
    const nlohmann::json& catalogue = json["images"][0]["catalogue"];
    ASSERT_EQ(catalogue.size(), 19u);

    // d88cut cuts the same file in the same directory, so its files land beside input.d88 and can
    // be compared with the report.
    const ToolResult cut = runD88Cut({"input.d88"}, scratch.path());
    EXPECT_EQ(cut.status, 0);
    int shortOnes = 0;
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const nlohmann::json& entry = catalogue[i];
        const std::string name = entry["name"].get<std::string>();
        SCOPED_TRACE(name);
        const std::string outcome = entry["outcome"].get<std::string>();
        // A file must exist exactly when the report does not say "skipped".
        const bool written = fs::is_regular_file(scratch.path() / name);
        EXPECT_EQ(written, outcome != "skipped");
        if (written) {
            // Every written file has the full length, short ones included: the missing part is
            // filled with zeros.
            EXPECT_EQ(static_cast<int64_t>(fs::file_size(scratch.path() / name)), entry["length"].get<int64_t>());
        }
        const std::string warning = name + ": read " + std::to_string(entry["delivered"].get<int64_t>()) + " of " +
                                    std::to_string(entry["length"].get<int64_t>()) + " bytes";
        // d88cut's "read N of M bytes" warning, with N and M taken from the report, must appear
        // exactly for the entries marked short.
        EXPECT_EQ(cut.err.find(warning) != std::string::npos, outcome == "short") << cut.err;
        EXPECT_EQ(entry["stop"].is_null(), outcome == "complete");
        shortOnes += outcome == "short" ? 1 : 0;
    }
    EXPECT_EQ(shortOnes, 2);
    // Entry 12 is ADPCM100, which stops at the missing R 5 on track 63. Entry 18, the last, stops
    // because track 74 is absent.
    EXPECT_EQ(catalogue[12]["name"].get<std::string>(), "ADPCM100");
    EXPECT_EQ(catalogue[12]["stop"]["problem"].get<std::string>(), "sector-missing");
    EXPECT_EQ(catalogue[12]["stop"]["track"].get<int64_t>(), 63);
    EXPECT_EQ(catalogue[12]["stop"]["r"].get<int64_t>(), 5);
    EXPECT_EQ(catalogue[18]["stop"]["problem"].get<std::string>(), "track-absent");
}

TEST_F(InfoCommandTest, FilesWithoutARecognisedDiskStillGetAReport)
{
    struct Case {
        Bytes bytes;
        const char* expected;
    };
    // The 'O' disk carries signature byte 0x41, which matches neither disk. Without track 2, no
    // signature sector can be found at all.
    const D88ImageBuilder other = standardDisk('O', 0x41, "OTHER");
    D88ImageBuilder withoutTrack2 = other;
    withoutTrack2.removeTrack(2);
    // The empty file is still a report, not a read failure: its 0 bytes are fewer than the 688 of
    // an image header.
    const Case cases[] = {
        {{}, "\"input.d88\": not a D88 image: the input file holds 0 bytes, fewer than an image header's 688\n"},
        {other.build(), "  recognition  neither disk (signature byte 0x41)\n"},
        {withoutTrack2.build(),
         "  recognition  neither disk: no signature sector, track 2 is not in the image\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ToolResult result = runOn(c.bytes);
        // Status 0 in every case, because the file itself could be read.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(lines(c.expected)), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("catalogue"), std::string::npos);
    }
}

// A file that is no D88 file gets one line saying why, in each form, and
// still exit status 0: the file could be read.
TEST_F(InfoCommandTest, NonD88FileGetsAVerdictNotAListing)
{
    std::string text;
    // The loop builds at least 2000 bytes of text, well past the 688-byte header, so the verdict
    // cannot rest on the file's size alone.
    while (text.size() < 2000) {
        text += "plain text, line after line, nothing like a disk\n";
    }
    const Bytes bytes(text.begin(), text.end());
    const ToolResult plain = runOn(bytes);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    // rfind with position 0 tests only whether the output starts with the prefix.
    EXPECT_EQ(plain.out.rfind("\"input.d88\": not a D88 image: ", 0), 0u) << plain.out;
    // A single newline means the verdict is the whole output.
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1) << plain.out;

    const ToolResult json = runOn(bytes, {"--json"});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << json.out;
    EXPECT_EQ(document["verdict"], "not-d88");
    EXPECT_FALSE(document["problems"].empty());
    EXPECT_TRUE(document["images"].empty());

    const ToolResult svg = runOn(bytes, {"--svg"});
    EXPECT_EQ(svg.status, 0);
    EXPECT_NE(svg.out.find("not a D88 image"), std::string::npos);
}

// 2,368 bytes that make 64 images and 10,000 tracks: every form of the
// report stays within 2 MB, the least bound of any input, says that its
// listing stopped at the budget, and the map is well-formed.
TEST_F(InfoCommandTest, OverlappingImagesGetAReportInProportion)
{
    const Bytes bytes = imagesSixteenBytesApart(false);
    const std::string budget = "the listing stops at its budget of 1024 entries: ";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"}, std::vector<std::string>{"--svg"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const ToolResult result = runOn(bytes, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_LE(result.out.size(), 2000000u);
        if (options.empty()) {
            // In the text form the budget notice begins a line of its own.
            EXPECT_NE(result.out.find(lines("\n" + budget)), std::string::npos) << result.out.substr(0, 300);
        } else if (options[0] == "--json") {
            const nlohmann::json json = nlohmann::json::parse(result.out, nullptr, false);
            ASSERT_FALSE(json.is_discarded());
            EXPECT_EQ(json["listingBudget"]["entries"], 1024);
            // More than 9000 of the 10,000 tracks are reported as unlisted.
            EXPECT_GT(json["listingBudget"]["unlistedTracks"].get<int64_t>(), 9000);
        } else {
            // In the SVG the notice begins an element's text, right after a '>'.
            EXPECT_NE(result.out.find(">" + budget), std::string::npos);
            EXPECT_EQ(xmlProblem(result.out), "");
        }
    }
}

}  // namespace
