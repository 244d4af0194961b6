// d88cut's command line end to end: the usage and the faults it names, its
// options in every form people write them, the notices it gives, how it
// shows the paths it echoes, and the forms its Japanese lines take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "testsupport/d88_fixture.h"
#include "testsupport/terminal_runner.h"
#include "tests/expected_catalogue.h"
#include "tests/tool_under_test.h"

namespace fs = std::filesystem;

namespace {

// The Shift-JIS bytes, written out here rather than taken from the tool.
const std::string kOpenError =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";
const std::string kDiskA = "Disk A" + kRecognised;
const std::string kDiskB = "Disk B" + kRecognised;
const std::string kUtf8OpenError = "ファイルをオープンできません.\n";
const std::string kUtf8DiskA = "Disk A を認識しました.\n";
const std::string kUtf8DiskB = "Disk B を認識しました.\n";

// An image holding only the signature sector, starting with firstByte.
Bytes signatureOnly(uint8_t firstByte)
{
    D88ImageBuilder image;
    Bytes data(256, 0x55);
    data[0] = firstByte;
    SectorRecord sector;
    sector.c = 1;
    sector.h = 0;
    sector.r = 1;
    sector.n = 1;
    sector.data = data;
    image.addSector(2, sector);
    return image.build();
}

std::string usage()
{
    return lines("Usage: " + programNameSeen(D88CUT_TOOL) + " [d88file]\n");
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char ch : text) {
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

// Runs d88cut with its standard output on a pipe whose reader is already
// gone, as after "d88cut ... | head -n 1" once head has its line, and its
// standard error in a file.
ToolResult runWithReaderGone(const std::vector<std::string>& args, const fs::path& workDir)
{
    ToolResult result;
    int ends[2];
    if (pipe(ends) != 0) {
        return result;
    }
    close(ends[0]);
    const fs::path errPath = workDir / "stderr.txt";
    std::string command = "cd " + shellQuoted(workDir.string()) + " && exec " + D88CUT_TOOL_EMULATOR + " " +
                          shellQuoted(D88CUT_TOOL);
    for (const std::string& arg : args) {
        command += " " + shellQuoted(arg);
    }
    command += " </dev/null 2>" + shellQuoted(errPath.string());
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec; the tool starts
        // with SIGPIPE at its default, which would end it at the first write.
        signal(SIGPIPE, SIG_DFL);
        dup2(ends[1], 1);
        close(ends[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = slurp(errPath);
    fs::remove(errPath);
    return result;
}

class CommandLineTest : public ::testing::Test {
protected:
    ToolResult run(const std::vector<std::string>& args, const std::string& shellPrefix = "")
    {
        return runD88Cut(args, scratch.path(), shellPrefix);
    }

    ToolResult runOn(const Bytes& bytes)
    {
        EXPECT_TRUE(writeBytes(scratch.file("input.d88"), bytes));
        return run({"input.d88"});
    }

    ScratchDirectory scratch;
};

TEST_F(CommandLineTest, WrongArgumentCountPrintsUsage)
{
    const std::vector<std::string> cases[] = {
        {}, {"a.d88", "b.d88"}, {"-d", "out"}, {"--directory=out", "a.d88", "b.d88"}, {"--encoding=utf-8"}, {"--"},
        {"--", "a", "b"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usage());
    }
}

// Any other fault: the usage line, then one line that names it.
TEST_F(CommandLineTest, AWrongOptionIsNamedAfterTheUsage)
{
    struct Case {
        std::vector<std::string> args;
        std::string fault;
    };
    const Case cases[] = {
        {{"-x.d88"}, "unknown option '-x.d88'"},
        {{"a.d88", "--verbose"}, "unknown option '--verbose'"},
        {{"-hd", "a.d88"}, "unknown option '-hd'"},
        {{"--dir=out", "a.d88"}, "unknown option '--dir=out'"},
        {{"-\x1B[2J", "a.d88"}, "unknown option '-\\x1B[2J'"},
        {{"-"}, "standard input ('-') cannot be read; give the file's name"},
        {{"-d"}, "option '-d' needs a directory"},
        {{"a.d88", "--directory"}, "option '--directory' needs a directory"},
        {{"-d", "", "a.d88"}, "option '-d' is given an empty directory name"},
        {{"--directory=", "a.d88"}, "option '--directory' is given an empty directory name"},
        {{"-d", "one", "-dtwo", "a.d88"}, "option '-d' is given more than once"},
        {{"-d", "one", "a.d88", "--directory=two"}, "option '--directory' is given more than once"},
        {{"--encoding=latin1", "a.d88"}, "unknown encoding 'latin1' (utf-8 or shift-jis)"},
        {{"--encoding", "a.d88"}, "unknown encoding 'a.d88' (utf-8 or shift-jis)"},
        {{"--encoding=utf-8", "--encoding=utf-8", "a.d88"}, "option '--encoding' is given more than once"},
        {{"--version=2"}, "option '--version' takes no value"},
        // The first fault is the one named, whatever the number of files.
        {{"-x", "-y"}, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolResult result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usage() + lines("d88cut: " + c.fault + "; see 'd88cut --help'\n"));
    }
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutput)
{
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    std::vector<Case> cases = {
        {{"--help"}, true},      {{"-h"}, true},         {{"input.d88", "--help"}, true},
        {{"-x", "-h"}, true},    {{"--version"}, false}, {{"--version", "--help"}, false},
        {{"-d", "out", "--version", "a", "b"}, false},
    };
    if (toolsRunUnderWine()) {
        cases.push_back({{"/?"}, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolResult result = run(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        if (c.help) {
            EXPECT_EQ(result.out.find(usage()), 0u);
            for (const char* option : {"-d DIR", "--directory=DIR", "--encoding=", "--help", "--version"}) {
                EXPECT_NE(result.out.find(option), std::string::npos) << option;
            }
        } else {
            EXPECT_EQ(result.out, lines("d88cut " D88CUT_PROJECT_VERSION "\n"
                                        "Copyright (C) 2026 the d88cut developers\n"
                                        "License MIT <https://opensource.org/licenses/MIT>\n"
                                        "This is free software: you are free to change and redistribute it.\n"
                                        "There is NO WARRANTY, to the extent permitted by law.\n"));
        }
    }
}

// Elsewhere "/?" is a file name like any other.
TEST_F(CommandLineTest, SlashQuestionIsAFileOutsideWindows)
{
    if (toolsRunUnderWine()) {
        GTEST_SKIP() << "on Windows /? asks for the help";
    }
    const ToolResult result = run({"/?"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kOpenError + "d88cut: \"/?\": no such file\n");
}

TEST_F(CommandLineTest, UnopenablePathsGetTheOpenError)
{
    // The fixed message first, then one line that names the file and why.
    fs::create_directory(scratch.path() / "folder.d88");
    struct Case {
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {"missing.d88", "d88cut: \"missing.d88\": no such file\n"},
        {"folder.d88", "d88cut: \"folder.d88\": is a directory\n"},
        {"", "d88cut: \"\": no such file\n"},
        {"bad\x1B[31m.d88", "d88cut: \"bad\\x1B[31m.d88\": no such file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolResult result = run({c.path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, lines(kOpenError + c.cause));
    }
}

TEST_F(CommandLineTest, AFifoGetsTheOpenErrorAtOnce)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "a POSIX named pipe means nothing to the emulated program";
    }
    // No process ever writes to the FIFO: a tool that opened it for reading
    // the ordinary way would wait for a writer for ever.
    const ToolResult result = runTool(D88CUT_TOOL, {"pipe.d88"}, scratch.path(), "mkfifo pipe.d88 && timeout 20");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(kOpenError) + "d88cut: \"pipe.d88\": not a regular file\n");
}

const std::string kNoDiskNotice =
    "d88cut: \"input.d88\": no Disk A or Disk B found (d88info \"input.d88\" shows why)\n";

TEST_F(CommandLineTest, EmptyFileGetsTheNoDiskNotice)
{
    const ToolResult result = runOn({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, lines(kNoDiskNotice));
}

TEST_F(CommandLineTest, ImagesThatAreNeitherDiskGetOneNoticeAndNoOutput)
{
    D88ImageBuilder noSignatureSector;
    noSignatureSector.addStandardTrack(3, 1);
    const ToolResult result = runOn(concatenate({signatureOnly(0x00), noSignatureSector.build(), signatureOnly(0xC2)}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, lines(kNoDiskNotice));
}

TEST_F(CommandLineTest, ARecognisedDiskAmongOthersGetsNoNotice)
{
    const ToolResult result = runOn(concatenate({signatureOnly(0x00), signatureOnly(0x08)}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find(lines(kDiskB)), 0u);
    EXPECT_EQ(result.err.find("no Disk A or Disk B"), std::string::npos) << result.err;
}

// Into a file or a pipe a path keeps today's ASCII quoting; with UTF-8
// chosen, one that is UTF-8 reads as text, and no control reaches the
// stream raw either way: not C0, not DEL, not a C1 such as CSI (U+009B).
TEST_F(CommandLineTest, EchoedPathsAreTextOnlyWhereTheOutputIsUtf8)
{
    struct Case {
        std::string name;
        std::string ascii;
        std::string utf8;
    };
    std::vector<Case> cases = {
        {"two words.d88", "\"two words.d88\"", "\"two words.d88\""},
        {"ディスク.d88", "\"\\xE3\\x83\\x87\\xE3\\x82\\xA3\\xE3\\x82\\xB9\\xE3\\x82\\xAF.d88\"", "\"ディスク.d88\""},
        {"caf\xC3\xA9\xC2\x9B" "1m.d88", "\"caf\\xC3\\xA9\\xC2\\x9B1m.d88\"", "\"caf\xC3\xA9\\xC2\\x9B1m.d88\""},
    };
    if (!toolsAreEmulated()) {
        // Windows allows none of these in a name, and holds no name that is not Unicode.
        cases.push_back({"say \"hi\" \\.d88", "\"say \\\"hi\\\" \\\\.d88\"", "\"say \\\"hi\\\" \\\\.d88\""});
        cases.push_back({"caf\xC3\xA9\t\x7F.d88", "\"caf\\xC3\\xA9\\x09\\x7F.d88\"", "\"caf\xC3\xA9\\x09\\x7F.d88\""});
        cases.push_back({"caf\xE9.d88", "\"caf\\xE9.d88\"", "\"caf\\xE9.d88\""});
    }
    // Wine passes the program its words in the character set of its own
    // locale, which must be UTF-8 for these names to arrive whole.
    const std::string locale = "LC_ALL=C.UTF-8";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        ASSERT_TRUE(writeBytes(scratch.file(c.name), signatureOnly(0x00)));
        const ToolResult plain = run({c.name}, locale);
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(plain.err,
                  lines("d88cut: " + c.ascii + ": no Disk A or Disk B found (d88info " + c.ascii + " shows why)\n"));
        for (const char* option : {"--encoding=utf-8", "--encoding=UTF8"}) {
            const ToolResult utf8 = run({option, c.name}, locale);
            EXPECT_EQ(utf8.status, 0);
            EXPECT_EQ(utf8.err,
                      lines("d88cut: " + c.utf8 + ": no Disk A or Disk B found (d88info " + c.utf8 + " shows why)\n"));
        }
        fs::remove(scratch.path() / fs::u8path(c.name));
    }
}

// The usage line shows the program's name as the user called it, but with
// no byte of it acting on the terminal.
TEST_F(CommandLineTest, TheProgramNameIsEscapedInTheUsageLine)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "a Windows program name holds no control character";
    }
    const std::string link = "cut\x1B]2;owned\x07";
    fs::create_symlink(D88CUT_TOOL, scratch.path() / link);
    const ToolResult result = runTool("./" + link, {}, scratch.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Usage: ./cut\\x1B]2;owned\\x07 [d88file]\n");
}

// -d in each form people write it: the files go there, and the directory and
// any missing parents are made first.
TEST_F(CommandLineTest, TheDirectoryOptionInEveryFormIsMadeAndFilled)
{
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), standardDisk('B', 0x08, "DISK B").build()));
    struct Case {
        std::vector<std::string> args;
        std::string directory;
    };
    const Case cases[] = {
        {{"-d", "out/one", "input.d88"}, "out/one"},
        {{"-dout/two", "input.d88"}, "out/two"},
        {{"input.d88", "--directory", "out/three/deeper"}, "out/three/deeper"},
        {{"--directory=out/four", "--", "input.d88"}, "out/four"},
        {{"--encoding", "utf-8", "-d", "出力", "input.d88"}, "出力"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Wine passes the program its words in the character set of its own
        // locale, which must be UTF-8 for the last name to arrive whole.
        const ToolResult result = run(c.args, "LC_ALL=C.UTF-8");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::is_regular_file(scratch.path() / fs::u8path(c.directory) / "MUS200"));
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "MUS200"));
}

TEST_F(CommandLineTest, OptionsEndAtDoubleDash)
{
    ASSERT_TRUE(writeBytes(scratch.file("-x.d88"), signatureOnly(0x08)));
    ASSERT_TRUE(writeBytes(scratch.file("--help"), signatureOnly(0x08)));
    for (const auto& args : {std::vector<std::string>{"--", "-x.d88"}, std::vector<std::string>{"./-x.d88"},
                             std::vector<std::string>{"--", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolResult result = run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.find(lines(kDiskB)), 0u);
    }
}

// A reader that leaves early does not stop the cut: every file is written,
// and the run ends with one line saying standard output failed, and status 1.
TEST_F(CommandLineTest, AReaderLeavingEarlyStopsNoFileAndIsReported)
{
    // Enough copies that the lines overflow the stream's buffer mid-run.
    std::vector<Bytes> copies;
    for (int i = 0; i < 24; ++i) {
        copies.push_back(standardDisk('A', 0xC3, "DISK A").build());
    }
    ASSERT_TRUE(writeBytes(scratch.file("many.d88"), concatenate(copies)));
    fs::create_directory(scratch.path() / "whole");
    const ToolResult whole = run({"-d", "whole", "many.d88"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_GT(whole.out.size(), 8192u);

    const ToolResult cut = runWithReaderGone({"-d", "cut", "many.d88"}, scratch.path());
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, lines("d88cut: cannot write to standard output\n"));
    for (const ExpectedFile& file : kDiskAFiles) {
        SCOPED_TRACE(file.name);
        Bytes written;
        Bytes expected;
        ASSERT_TRUE(readBytes((scratch.path() / "cut" / file.name).string(), written));
        ASSERT_TRUE(readBytes((scratch.path() / "whole" / file.name).string(), expected));
        EXPECT_EQ(written, expected);
        EXPECT_EQ(written.size(), static_cast<size_t>(file.length));
    }
}

// The Japanese lines read as UTF-8 on a UTF-8 terminal and as the Shift-JIS
// bytes elsewhere, unless --encoding names the form for both streams.
TEST_F(CommandLineTest, EncodingChoosesTheJapaneseFormForBothStreams)
{
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), concatenate({signatureOnly(0xC3), signatureOnly(0x08)})));
    struct Case {
        std::vector<std::string> options;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{}, kDiskA + kDiskB, kOpenError},
        {{"--encoding=utf-8"}, kUtf8DiskA + kUtf8DiskB, kUtf8OpenError},
        {{"--encoding", "utf-8"}, kUtf8DiskA + kUtf8DiskB, kUtf8OpenError},
        {{"--encoding=Shift_JIS"}, kDiskA + kDiskB, kOpenError},
        {{"--encoding=sjis"}, kDiskA + kDiskB, kOpenError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.push_back("input.d88");
        const ToolResult found = run(args);
        EXPECT_EQ(found.status, 0);
        std::string japanese;
        std::istringstream out(found.out);
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("Disk ", 0) == 0) {
                japanese += line + "\n";
            }
        }
        EXPECT_EQ(japanese, lines(c.out));
        args.back() = "missing.d88";
        const ToolResult missing = run(args);
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err.find(lines(c.err)), 0u) << missing.err;
    }
}

// What a user at a terminal sees: UTF-8 when the locale is UTF-8, even one
// the system does not have, the Shift-JIS bytes otherwise and on a pipe, and
// what --encoding names over both.
TEST_F(CommandLineTest, JapaneseReadsAsUtf8OnlyOnAUtf8Terminal)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "the emulated program writes to a Wine console, not to a POSIX pseudo-terminal";
    }
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), concatenate({signatureOnly(0xC3), signatureOnly(0x08)})));
    struct Case {
        std::vector<std::string> environment;  // for env(1), after LC_ALL=locale
        const char* locale;
        std::vector<std::string> options;
        StandardOutputTo out;
        std::string terminal;
        std::string pipe;
    };
    // No system has the xx_XX locales, so only their names can tell.
    const Case cases[] = {
        {{}, "C.UTF-8", {}, StandardOutputTo::Terminal, kUtf8DiskA + kUtf8DiskB, ""},
        {{}, "C", {}, StandardOutputTo::Terminal, kDiskA + kDiskB, ""},
        {{}, "C.UTF-8", {}, StandardOutputTo::Pipe, "", kDiskA + kDiskB},
        {{}, "C.UTF-8", {"--encoding=shift-jis"}, StandardOutputTo::Terminal, kDiskA + kDiskB, ""},
        {{}, "C", {"--encoding=utf-8"}, StandardOutputTo::Terminal, kUtf8DiskA + kUtf8DiskB, ""},
        {{"-u", "LC_ALL", "-u", "LC_CTYPE", "LANG=xx_XX.UTF-8"}, "", {}, StandardOutputTo::Terminal,
         kUtf8DiskA + kUtf8DiskB, ""},
        {{"-u", "LC_ALL", "LC_CTYPE=xx_XX.utf8@euro", "LANG=C"}, "", {}, StandardOutputTo::Terminal,
         kUtf8DiskA + kUtf8DiskB, ""},
        {{"-u", "LC_ALL", "-u", "LC_CTYPE", "LANG=xx_XX.ISO-8859-1"}, "", {}, StandardOutputTo::Terminal,
         kDiskA + kDiskB, ""},
        {{"LC_ALL=xx_XX.SJIS", "LANG=xx_XX.UTF-8"}, "", {}, StandardOutputTo::Terminal, kDiskA + kDiskB, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.environment) + c.locale + ::testing::PrintToString(c.options));
        std::vector<std::string> args = c.environment;
        args.push_back(D88CUT_TOOL);
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("input.d88");
        const TerminalResult result = runToolOnTerminal("/usr/bin/env", args, scratch.path(), c.locale, c.out);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.status, 0);
        std::string japanese;
        for (const std::string& seen : {result.terminal, result.pipe}) {
            std::istringstream stream(seen);
            for (std::string line; std::getline(stream, line);) {
                if (line.rfind("Disk ", 0) == 0) {
                    japanese += line + "\n";
                }
            }
        }
        EXPECT_EQ(japanese, c.terminal + c.pipe);
        EXPECT_EQ(result.pipe.find("warning"), std::string::npos);
    }
    struct Missing {
        const char* locale;
        std::string path;
        std::string seen;
    };
    const Missing missing[] = {
        {"C.UTF-8", "ディスク\x1B[2J.d88", kUtf8OpenError + "d88cut: \"ディスク\\x1B[2J.d88\": no such file\n"},
        {"C", "ディ.d88", kOpenError + "d88cut: \"\\xE3\\x83\\x87\\xE3\\x82\\xA3.d88\": no such file\n"},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.locale);
        const TerminalResult result =
            runToolOnTerminal(D88CUT_TOOL, {m.path}, scratch.path(), m.locale, StandardOutputTo::Terminal);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.terminal, m.seen);
    }
}

}  // namespace
