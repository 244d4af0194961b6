// End to end: runs sharing a directory, the output directory option, and
// what both tools say about the paths and limits they meet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/d88_fixture.h"
#include "tests/expected_catalogue.h"
#include "tests/tool_under_test.h"

namespace fs = std::filesystem;

namespace {

// The tag is the only argument that changes between callers. The result serves twice: its build()
// gives the image, and runBytes on it gives the bytes each cut file must hold.
D88ImageBuilder diskA(uint8_t tag)
{
    return standardDisk(tag, 0xC3, "DISK A");
}

// Yields one "cutting ... NAME" line per kDiskAFiles entry, in catalogue order. The tests put
// these after the recognised line to form the expected stdout.
std::string cuttingLines()
{
    std::string text;
    for (const ExpectedFile& file : kDiskAFiles) {
        text += std::string("cutting ... ") + file.name + "\n";
    }
    return text;
}

// Lists top-level entry names only, without recursing. They are sorted so comparisons with literal
// vectors do not depend on directory iteration order.
std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives an empty string when the file cannot be read. An absent failed- or err- log therefore
// passes the same check as an empty one.
std::string slurp(const fs::path& path)
{
    Bytes bytes;
    return readBytes(path.string(), bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

// Every test gets a fresh scratch directory and runs the tools with it as the working directory.
class SafeOutputTest : public ::testing::Test {
protected:
    ScratchDirectory scratch;
};

// Each loop writes its stderr to err-x or err-y and, when a run exits nonzero, appends "run N:
// status" to failed-x or failed-y. The `&` after each loop starts both loops at once, and the
// final `wait` holds the script until both end. Both images hold the same file names, so both
// loops write the same outputs. That is how each run's cleanup meets the other run's live
// temporaries.
TEST_F(SafeOutputTest, ConcurrentRunsInOneDirectoryAllSucceedWithWholeFiles)
{
    // Two loops of runs on two different files of Disk A images in one
    // directory: each run's cleanup meets the other's live temporaries, and
    // their renames cross. Several disks a file keep the runs overlapping.
    const int runs = toolsAreEmulated() ? 6 : 40;
    const D88ImageBuilder first = diskA('x');
    const D88ImageBuilder second = diskA('y');
    // Four copies of the same disk in one file make each run cut every file four times.
    ASSERT_TRUE(writeBytes(scratch.file("x.d88"), concatenate(std::vector<Bytes>(4, first.build()))));
    ASSERT_TRUE(writeBytes(scratch.file("y.d88"), concatenate(std::vector<Bytes>(4, second.build()))));
    // The path is wrapped in single quotes so that spaces in the scratch path survive the shell.
    std::string script = "cd '" + scratch.path().string() + "' || exit 1\n";
    for (const char* image : {"x", "y"}) {
        script += std::string("{ i=0; while [ $i -lt ") + std::to_string(runs) + " ]; do i=$((i+1)); " +
                  D88CUT_TOOL_EMULATOR + " '" + D88CUT_TOOL + "' " + image + ".d88 >/dev/null 2>>err-" + image +
                  " || echo \"run $i: $?\" >>failed-" + image + "; done; } & ";
    }
    script += "wait\n";
    ASSERT_TRUE(writeBytes(scratch.file("runs.sh"), Bytes(script.begin(), script.end())));
    // std::system returns 0 only when the shell exits 0. On failure the generated script is
    // printed.
    ASSERT_EQ(std::system(("sh '" + scratch.file("runs.sh") + "'").c_str()), 0) << script;
    for (const char* image : {"x", "y"}) {
        EXPECT_EQ(slurp(scratch.path() / (std::string("failed-") + image)), "") << image;
        EXPECT_EQ(slurp(scratch.path() / (std::string("err-") + image)), "") << image;
    }
    // Both loops write the same names, so each output must equal, as a whole, one image's run or
    // the other's. A mix of the two would fail.
    for (const ExpectedFile& file : kDiskAFiles) {
        SCOPED_TRACE(file.name);
        Bytes bytes;
        ASSERT_TRUE(readBytes(scratch.file(file.name), bytes));
        EXPECT_TRUE(bytes == runBytes(first, file.track, file.sector, file.length) ||
                    bytes == runBytes(second, file.track, file.sector, file.length));
    }
    // Any leftover name containing ".d88cut-" counts as a temporary that a run failed to clean up
    // or rename.
    for (const std::string& name : namesIn(scratch.path())) {
        EXPECT_EQ(name.find(".d88cut-"), std::string::npos) << "temporary left: " << name;
    }
}

TEST_F(SafeOutputTest, DirectoryOptionWritesThereAndOnlyThere)
{
    // A directory that is missing is made, with its missing parents.
    struct Case {
        std::vector<std::string> args;
        const char* directory;
        bool existsBefore;
    };
    // The cases cover the short and long option forms, the option before and after the image, and
    // a nested path whose parents do not exist.
    const Case cases[] = {
        {{"-d", "out", "input.d88"}, "out", true},
        {{"input.d88", "--directory=out"}, "out", true},
        {{"-d", "out/made/here", "input.d88"}, "out/made/here", false},
    };
    const D88ImageBuilder disk = diskA('d');
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), disk.build()));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Removing "out" also clears the nested third case, so no output from an earlier case can
        // satisfy a later one.
        fs::remove_all(scratch.path() / "out");
        if (c.existsBefore) {
            fs::create_directory(scratch.path() / c.directory);
        }
        const ToolResult result = runD88Cut(c.args, scratch.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines()));
        EXPECT_EQ(result.err, "");
        // The working directory must hold only the image and "out". Nothing may be written beside
        // the input.
        EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"input.d88", "out"}));
        // The entry count must equal the catalogue size, so no extra file such as a temporary may
        // remain in the output directory.
        EXPECT_EQ(namesIn(scratch.path() / c.directory).size(), std::size(kDiskAFiles));
        for (const ExpectedFile& file : kDiskAFiles) {
            Bytes bytes;
            ASSERT_TRUE(readBytes((scratch.path() / c.directory / file.name).string(), bytes)) << file.name;
            EXPECT_EQ(bytes, runBytes(disk, file.track, file.sector, file.length)) << file.name;
        }
    }
}

TEST_F(SafeOutputTest, DirectoryThatCannotBeWrittenIntoGetsOneErrorBeforeAnyCut)
{
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), diskA('e').build()));
    // A one-byte regular file: neither it nor any path beneath it can become a directory.
    ASSERT_TRUE(writeBytes(scratch.file("plain-file"), Bytes(1, 0)));
    fs::create_directory(scratch.path() / "read-only");
    // Owner read and search only, with no write, so entries cannot be created inside.
    fs::permissions(scratch.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string directory;
        // The form the message must show, in double quotes. The ESC byte is expected as the four
        // characters \x1B.
        std::string quoted;
        bool onlyWithoutRoot;
    };
    // A missing directory is made, so only one under a plain file cannot be.
    const Case cases[] = {
        {"plain-file", "\"plain-file\"", false},
        {"plain-file/no\x1b[2Jsuch", "\"plain-file/no\\x1B[2Jsuch\"", false},
        // Windows and root ignore a POSIX directory's missing write permission.
        {"read-only", "\"read-only\"", true},
    };
    // Root and the emulated tools are the cases where a missing write bit does not stop the write,
    // so the read-only case runs only when neither applies.
    const bool permissionsHold = geteuid() != 0 && !toolsAreEmulated();
    for (const Case& c : cases) {
        if (c.onlyWithoutRoot && !permissionsHold) {
            std::cout << "[          ] skipped " << c.directory << ": permissions do not bind root or Windows\n";
            continue;
        }
        SCOPED_TRACE(c.directory);
        const ToolResult result = runD88Cut({"-d", c.directory, "input.d88"}, scratch.path());
        // Status 1 with empty stdout means the error came before any "cutting" line.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        const std::string prefix = "d88cut: cannot write into " + c.quoted + ": ";
        // Only the prefix is fixed, because the system's reason after it varies.
        EXPECT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
        // A single newline means the whole complaint is one line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // This is checked even when the read-only case is skipped. In that case the tool never ran
    // there and the directory is trivially empty.
    EXPECT_TRUE(namesIn(scratch.path() / "read-only").empty());
}

TEST_F(SafeOutputTest, ImageInTheOutputDirectoryNamedLikeAnOutputIsNeverOverwritten)
{
    const D88ImageBuilder disk = diskA('m');
    const Bytes image = disk.build();
    fs::create_directory(scratch.path() / "disks");
    // The image itself is named like one of Disk A's outputs and sits where the outputs go.
    ASSERT_TRUE(writeBytes(scratch.file("disks/MUSDRV"), image));
    // The same folder spelled differently in the image's path and in -d.
    const std::vector<std::string> cases[] = {
        {"-d", "disks", "disks/MUSDRV"},
        {"--directory=./disks/", "disks/../disks/MUSDRV"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolResult result = runD88Cut(args, scratch.path());
        // The run still cuts every file, yet it ends with status 1 because one output was refused.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines()));
        EXPECT_EQ(result.err, lines("d88cut: MUSDRV is the disk image being read; not overwritten\n"));
        Bytes bytes;
        ASSERT_TRUE(readBytes(scratch.file("disks/MUSDRV"), bytes));
        EXPECT_EQ(bytes, image);
        // The other outputs are still written. PCMDRV is checked against the run at track 18,
        // sector 1, 4096 bytes.
        ASSERT_TRUE(readBytes(scratch.file("disks/PCMDRV"), bytes));
        EXPECT_EQ(bytes, runBytes(disk, 18, 1, 4096));
    }
}

TEST_F(SafeOutputTest, InfoReportsAFileSizeLimitInsteadOfDying)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "a file-size limit is a POSIX limit of the emulator process, which it ends with SIGXFSZ; "
                        "Windows has no such limit";
    }
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), diskA('i').build()));
    // One block is at most 1 KiB; the report is several.
    const ToolResult result = runTool(D88INFO_TOOL, {"input.d88"}, scratch.path(), "ulimit -f 1 &&");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "d88info: cannot write to standard output\n");
}

TEST_F(SafeOutputTest, InfoEscapesThePathItCannotOpen)
{
    // The path starts with ESC and ends its prefix with BEL. The error must show both bytes as hex
    // escapes inside the quotes.
    const ToolResult result = runD88Info({"\x1b]2;title\x07missing.d88"}, scratch.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, lines("d88info: cannot open or read \"\\x1B]2;title\\x07missing.d88\": no such file\n"));
}

}  // namespace
