/*
 * Runs the d88cut tool on D88 images built in memory and checks its standard output, standard
 * error, exit status and the files it leaves in the directory. Each test writes its input into the
 * fixture's scratch directory and runs the tool there. It then compares every output file with
 * runBytes for that file's track, sector and length in the catalogue; kDiskAFiles and kDiskBFiles
 * also fix the order of the "cutting ..." lines. Beyond intact disks, the tests cover concatenated
 * and damaged images, short sectors, inputs that end early, links and directories in the way, a
 * file-size limit, a full filesystem, stale temporaries and killed runs. Replacements go through
 * hidden temporaries holding ".d88cut-" that are renamed into place, so most tests also check that
 * none is left behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <vector>

#include "testsupport/d88_fixture.h"
#include "tests/expected_catalogue.h"
#include "tests/tool_under_test.h"

namespace fs = std::filesystem;

namespace {

// The bytes that standardDisk builds Disk A and Disk B with; a disk built with any other byte is
// not recognised.
constexpr uint8_t kDiskASignatureByte = 0xC3;
constexpr uint8_t kDiskBSignatureByte = 0x08;

// Builds the expected standard output after a recognition line: one "cutting ... NAME" line per
// catalogue entry, in catalogue order, leaving out the entry whose name equals skipped.
template <size_t N>
std::string cuttingLines(const ExpectedFile (&files)[N], const std::string& skipped = "")
{
    std::string lines;
    for (const ExpectedFile& file : files) {
        if (file.name != skipped) {
            lines += std::string("cutting ... ") + file.name + "\n";
        }
    }
    return lines;
}

// Matches ".d88cut-" anywhere in the name, so any leftover temporary is caught, whether or not the
// tool would treat it as its own.
bool isTemporaryName(const std::string& name)
{
    return name.find(".d88cut-") != std::string::npos;
}

class ExtractTest : public ::testing::Test {
protected:
    // Writes the bytes as input.d88 in the scratch directory and runs the tool there on that name;
    // shellPrefix goes before the command, as the size-limit test does with ulimit.
    ToolResult runOn(const Bytes& bytes, const std::string& shellPrefix = "")
    {
        EXPECT_TRUE(writeBytes(scratch.file("input.d88"), bytes));
        return runD88Cut({"input.d88"}, scratch.path(), shellPrefix);
    }

    // A failed read is recorded as a test failure naming the file, and the test goes on with
    // whatever readBytes left in bytes.
    Bytes output(const std::string& name) const
    {
        Bytes bytes;
        EXPECT_TRUE(readBytes(scratch.file(name), bytes)) << name;
        return bytes;
    }

    // Compares each catalogue file with the bytes its run covers on the disk. The skipped entry
    // must not be a regular file, so either no file or a directory left in its place passes.
    template <size_t N>
    void expectFiles(const D88ImageBuilder& disk, const ExpectedFile (&files)[N], const std::string& skipped = "")
    {
        for (const ExpectedFile& file : files) {
            SCOPED_TRACE(file.name);
            if (file.name == skipped) {
                EXPECT_FALSE(fs::is_regular_file(scratch.path() / file.name));
                continue;
            }
            EXPECT_EQ(output(file.name), runBytes(disk, file.track, file.sector, file.length));
        }
    }

    // A clean run on one intact disk: the recognition line, every file
    // announced in order, nothing on standard error, every file exact.
    template <size_t N>
    void expectCleanRun(const D88ImageBuilder& disk, const std::string& diskLabel, const ExpectedFile (&files)[N])
    {
        const ToolResult result = runOn(disk.build());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, lines(diskLabel + kRecognised + cuttingLines(files)));
        EXPECT_EQ(result.err, "");
        expectFiles(disk, files);
        expectNoTemporaryFiles();
    }

    // Lists only the directory's top level, not its subdirectories.
    void expectNoTemporaryFiles() const { expectNoTemporaryFilesIn(scratch.path()); }

    // Static so that directories other than scratch can be checked, such as the copy of the
    // full-filesystem run and the last killed run's directory.
    static void expectNoTemporaryFilesIn(const fs::path& directory)
    {
        for (const auto& entry : fs::directory_iterator(directory)) {
            EXPECT_FALSE(isTemporaryName(entry.path().filename().string())) << entry.path();
        }
    }

    // gtest builds a fresh fixture for each test, so each test gets its own ScratchDirectory
    // object.
    ScratchDirectory scratch;
};

// The tag defaults to the disk's letter; tests pass other tags to get copies of the same disk
// whose file contents differ.
D88ImageBuilder diskA(uint8_t tag = 'A')
{
    return standardDisk(tag, kDiskASignatureByte, "DISK A");
}

D88ImageBuilder diskB(uint8_t tag = 'B')
{
    return standardDisk(tag, kDiskBSignatureByte, "DISK B");
}

TEST_F(ExtractTest, CompleteDiskAYieldsItsNineteenFilesInOrder)
{
    expectCleanRun(diskA(), "Disk A", kDiskAFiles);
    // ADPCM100 ends with the sector ADPCM101 starts with.
    const Bytes first = output("ADPCM100");
    const Bytes second = output("ADPCM101");
    // The last 256 bytes of ADPCM100 equal the first 256 of ADPCM101, so a sector shared by two
    // runs must go into both files.
    EXPECT_TRUE(std::equal(first.end() - 256, first.end(), second.begin()));
}

TEST_F(ExtractTest, CompleteDiskBYieldsItsTwoFiles)
{
    expectCleanRun(diskB(), "Disk B", kDiskBFiles);
    // ADPCM200 begins with the byte Disk B is built with.
    EXPECT_EQ(output("ADPCM200")[0], kDiskBSignatureByte);
}

TEST_F(ExtractTest, DisksAreHandledInFileOrderAndOthersPassSilently)
{
    const D88ImageBuilder first = diskA();
    // Built with a byte that neither recognised disk uses, so it gets no line on either stream and
    // no file.
    const D88ImageBuilder other = standardDisk('O', 0x01, "OTHER");
    const D88ImageBuilder second = diskB();
    const ToolResult result = runOn(concatenate({first.build(), other.build(), second.build()}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines(kDiskAFiles) + "Disk B" + kRecognised +
                              cuttingLines(kDiskBFiles)));
    EXPECT_EQ(result.err, "");
    expectFiles(first, kDiskAFiles);
    expectFiles(second, kDiskBFiles);
}

TEST_F(ExtractTest, SameDiskTwiceLeavesTheSecondOnesFiles)
{
    const D88ImageBuilder first = diskA('1');
    D88ImageBuilder noSignature = diskA('X');
    // Without track 2 sector 1, this middle copy is not recognised. Standard output therefore
    // holds two runs, and each run replaces the files of the one before, so the outputs end up as
    // the third copy's.
    noSignature.removeSector(2, 1);
    const D88ImageBuilder second = diskA('2');
    const ToolResult result = runOn(concatenate({first.build(), noSignature.build(), second.build()}));
    EXPECT_EQ(result.status, 0);
    const std::string once = "Disk A" + kRecognised + cuttingLines(kDiskAFiles);
    EXPECT_EQ(result.out, lines(once + once));
    expectFiles(second, kDiskAFiles);
}

// cat good.d88 damaged.d88 > both.d88: the damaged copy, cut off inside
// track 63, replaces the files it delivers whole and leaves the good copy of
// those it delivers short or not at all. In the other order the good copy
// replaces every file.
TEST_F(ExtractTest, AWorseCopyOfADiskNeverReplacesABetterOneOfTheSameRun)
{
    const D88ImageBuilder good = diskA('G');
    const D88ImageBuilder damaged = diskA('D');
    Bytes cutOff = damaged.build();
    // With the 688-byte header and tracks of 16 records of 16+256 bytes, track 63 starts at 688 +
    // 63 × 4352 = 274864. 277000 keeps 2136 bytes of it: seven whole sectors and part of an
    // eighth. ADPCM101 starts at sector 5, so it gets sectors 5 to 7, 768 bytes, and the files
    // after it get nothing.
    cutOff.resize(277000);
    D88ImageBuilder holed = diskA('D');
    // With sector 8 of track 63 gone, this copy's ADPCM101 also stops after sectors 5 to 7, 768
    // bytes, and is zero-filled.
    holed.removeSector(63, 8);
    const std::string goodRun = "Disk A" + kRecognised + cuttingLines(kDiskAFiles);
    // The cut-off run announces only the files that start before track 63. A file it would deliver
    // short or not at all gets a warning instead, and the earlier copy is kept.
    std::string damagedRun = "Disk A" + kRecognised;
    for (const ExpectedFile& file : kDiskAFiles) {
        if (file.track < 63) {
            damagedRun += std::string("cutting ... ") + file.name + "\n";
        }
    }
    // The warning for a file the cut-off copy does not reach at all: image 1 delivers none of its
    // bytes, so image 0's whole copy stays.
    const auto kept = [](const char* name, int length) {
        return "d88cut: warning: " + std::string(name) + ": image 1 delivers 0 of " + std::to_string(length) +
               " bytes, image 0 delivered " + std::to_string(length) + "; the copy from image 0 is kept\n";
    };
    struct Case {
        const char* what;
        Bytes input;
        std::string out;
        std::string err;
        const D88ImageBuilder* beforeTrack63;  // whose copy each file ends up with
        const D88ImageBuilder* fromTrack63;
    };
    // In the first case, the damaged copy's whole files replace the good ones before track 63, and
    // the good copy stays from track 63 on. In the second case, the later good copy replaces every
    // file, and the only warning is the holed copy's own short read.
    const Case cases[] = {
        {"good, then cut off", concatenate({good.build(), cutOff}), goodRun + damagedRun,
         "d88cut: warning: ADPCM101: image 1 delivers 768 of 6912 bytes, image 0 delivered 6912; the copy from "
         "image 0 is kept\n" +
             kept("ADPCM102", 9728) + kept("ADPCM103", 6912) + kept("ADPCM104", 7424) + kept("ADPCM105", 9728) +
             kept("ADPCM106", 19712),
         &damaged, &good},
        {"a sector missing, then good", concatenate({holed.build(), good.build()}), goodRun + goodRun,
         "d88cut: warning: ADPCM101: read 768 of 6912 bytes; the rest is zeros\n", &good, &good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult result = runOn(c.input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, lines(c.out));
        EXPECT_EQ(result.err, lines(c.err));
        for (const ExpectedFile& file : kDiskAFiles) {
            SCOPED_TRACE(file.name);
            // The G and D copies differ in content, so this tells which image's copy each file was
            // left with.
            const D88ImageBuilder& winner = file.track < 63 ? *c.beforeTrack63 : *c.fromTrack63;
            EXPECT_EQ(output(file.name), runBytes(winner, file.track, file.sector, file.length));
        }
        expectNoTemporaryFiles();
    }
}

TEST_F(ExtractTest, MissingTrackSkipsItsEntryWithAWarning)
{
    D88ImageBuilder disk = diskA();
    // ADPCM106 starts on track 74, so it is the one file announced nowhere and not written; the
    // warning says why.
    disk.removeTrack(74);
    const ToolResult result = runOn(disk.build());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines(kDiskAFiles, "ADPCM106")));
    EXPECT_NE(result.err.find("ADPCM106: its first sector cannot be read; not written"), std::string::npos) << result.err;
    expectFiles(disk, kDiskAFiles, "ADPCM106");
}

TEST_F(ExtractTest, MissingSectorInARunLeavesZerosNotStaleBytes)
{
    D88ImageBuilder disk = diskA();
    // Sector 5 of track 63 is both ADPCM100's last sector and ADPCM101's first. ADPCM100 gets 20
    // of its 21 sectors, 5120 of 5376 bytes, with the missing one zero-filled, and ADPCM101 is not
    // written at all.
    disk.removeSector(63, 5);
    const ToolResult result = runOn(disk.build());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines(kDiskAFiles, "ADPCM101")));
    EXPECT_NE(result.err.find("ADPCM100: read 5120 of 5376 bytes"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ADPCM101: its first sector cannot be read; not written"), std::string::npos) << result.err;
    const Bytes adpcm100 = output("ADPCM100");
    ASSERT_EQ(adpcm100.size(), 5376u);
    // The missing last sector must come out as zeros, not as bytes that an earlier file left in
    // the tool's buffer.
    EXPECT_TRUE(std::all_of(adpcm100.end() - 256, adpcm100.end(), [](uint8_t b) { return b == 0; }));
    expectFiles(disk, kDiskAFiles, "ADPCM101");
}

TEST_F(ExtractTest, ShortFileDoesNotDependOnWhatWasCutBefore)
{
    // MUS106 follows files that filled the buffer; a short third sector must
    // not let their bytes through in its place or after it.
    D88ImageBuilder disk = diskA();
    // MUS106 runs from track 56 sector 11 over five sectors, 1280 bytes. Cutting its third sector,
    // sector 13, down to 10 bytes stops the read after sectors 11 and 12.
    disk.setSectorData(56, 13, Bytes(10, 0x99));
    const ToolResult result = runOn(disk.build());
    EXPECT_EQ(result.status, 0);
    // The expected file is the 512 bytes of sectors 11 and 12, then zeros up to 1280.
    Bytes expected = runBytes(disk, 56, 11, 512);
    expected.resize(1280, 0);
    EXPECT_EQ(output("MUS106"), expected);
    EXPECT_NE(result.err.find("MUS106: read 512 of 1280 bytes"), std::string::npos) << result.err;
}

TEST_F(ExtractTest, RunCutOffByTheFileEndIsZeroFilled)
{
    const D88ImageBuilder disk = diskB();
    Bytes bytes = disk.build();
    // Keep the header and tracks 0 to 3 whole, and 100 bytes of track 4.
    bytes.resize(688 + 4 * 16 * (16 + 256) + 100);
    const ToolResult result = runOn(bytes);
    EXPECT_EQ(result.status, 0);
    // Track 4 keeps only 100 bytes, less than one 16+256-byte record, so it yields no sector.
    // ADPCM200 starts at track 2 sector 1 and gets tracks 2 and 3, 32 sectors or 8192 bytes, of
    // its 14592, and is zero-filled. MUS200 is named only on standard error and is not announced.
    EXPECT_EQ(result.out, lines("Disk B" + kRecognised + "cutting ... ADPCM200\n"));
    EXPECT_NE(result.err.find("MUS200"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ADPCM200: read 8192 of 14592 bytes"), std::string::npos) << result.err;
    Bytes expected = runBytes(disk, 2, 1, 8192);
    expected.resize(14592, 0);
    EXPECT_EQ(output("ADPCM200"), expected);
}

TEST_F(ExtractTest, ReplacesFilesAndLinksWithoutWritingThroughThem)
{
    // An existing MUS200 with 5000 bytes of other content, and an ADPCM200 that is a symbolic link
    // to elsewhere, whose 3 bytes must stay as they are.
    ASSERT_TRUE(writeBytes(scratch.file("MUS200"), Bytes(5000, 1)));
    ASSERT_TRUE(writeBytes(scratch.file("elsewhere"), Bytes(3, 7)));
    fs::create_symlink("elsewhere", scratch.path() / "ADPCM200");
    const D88ImageBuilder disk = diskB();
    const ToolResult result = runOn(disk.build());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expectFiles(disk, kDiskBFiles);
    // The link itself is replaced by a regular file rather than followed.
    EXPECT_FALSE(fs::is_symlink(scratch.path() / "ADPCM200"));
    EXPECT_EQ(output("elsewhere"), Bytes(3, 7));
    expectNoTemporaryFiles();
}

TEST_F(ExtractTest, DirectoryInTheWayFailsThatFileOnly)
{
    // A directory named MUSDRV cannot be replaced by a file. The tool still announces every file,
    // reports that one, writes all the others and exits 1.
    fs::create_directory(scratch.path() / "MUSDRV");
    const D88ImageBuilder disk = diskA();
    const ToolResult result = runOn(disk.build());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines(kDiskAFiles)));
    EXPECT_NE(result.err.find("cannot write MUSDRV"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_directory(scratch.path() / "MUSDRV"));
    expectFiles(disk, kDiskAFiles, "MUSDRV");
    expectNoTemporaryFiles();
}

TEST_F(ExtractTest, FileSizeLimitFailsTheWriteAndKeepsTheOldFile)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "a file-size limit is a POSIX limit of the emulator process, which it ends with SIGXFSZ; "
                        "Windows has no such limit";
    }
    // Old content that the failing write must leave in place.
    ASSERT_TRUE(writeBytes(scratch.file("ADPCM106"), Bytes(10, 0x42)));
    const D88ImageBuilder disk = diskA();
    // 16 blocks is 8 KiB or 16 KiB depending on the shell: MUSDRV fits,
    // ADPCM106 (19712 bytes) does not.
    const ToolResult result = runOn(disk.build(), "ulimit -f 16 &&");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines(kDiskAFiles)));
    EXPECT_NE(result.err.find("cannot write ADPCM106"), std::string::npos) << result.err;
    EXPECT_EQ(output("ADPCM106"), Bytes(10, 0x42));
    // MUSDRV, 3840 bytes from track 1 sector 2, stays under the limit and is written in full.
    EXPECT_EQ(output("MUSDRV"), runBytes(disk, 1, 2, 3840));
    expectNoTemporaryFiles();
}

TEST_F(ExtractTest, InputNamedLikeAnOutputIsNeverOverwritten)
{
    const D88ImageBuilder disk = diskA();
    const Bytes image = disk.build();
    ASSERT_TRUE(writeBytes(scratch.file("MUSDRV"), image));
    fs::create_hard_link(scratch.path() / "MUSDRV", scratch.path() / "PCMDRV");
    fs::create_symlink("MUSDRV", scratch.path() / "MUS100");
    // The input itself is named MUSDRV; PCMDRV is a hard link to it and MUS100 a symbolic link to
    // it. All three names reach the input's data, so each is refused while the rest of the disk is
    // written, and the tool exits 1.
    const ToolResult result = runD88Cut({"MUSDRV"}, scratch.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, lines("Disk A" + kRecognised + cuttingLines(kDiskAFiles)));
    for (const char* name : {"MUSDRV", "PCMDRV", "MUS100"}) {
        EXPECT_NE(result.err.find(std::string(name) + " is the disk image being read"), std::string::npos)
            << result.err;
    }
    EXPECT_EQ(output("MUSDRV"), image);
    // A name that does not lead to the input is still written normally.
    EXPECT_EQ(output("MUS101"), runBytes(disk, 56, 3, 512));
    expectNoTemporaryFiles();
}

// Content that marks a file as left from before the run.
Bytes oldContent(const std::string& name)
{
    // The file's name followed by "-old", so each file's old content differs from every other
    // file's.
    Bytes bytes(name.begin(), name.end());
    bytes.insert(bytes.end(), {'-', 'o', 'l', 'd'});
    return bytes;
}

TEST_F(ExtractTest, FullFilesystemFailsWritesPartWayAndKeepsTheOldFiles)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "the emulator needs room of its own on the small filesystem";
    }
    // A tmpfs of its own in a private mount namespace, so nothing stays
    // mounted whatever becomes of the test: each old file takes a page, and a
    // few pages more are free. Replacing a file needs room for both until the
    // rename, so the small files get through and larger ones run out of room
    // in the middle of their write.
    fs::create_directory(scratch.path() / "full");
    // A throwaway mount in its own namespace. Where this fails, the test is skipped rather than
    // failed.
    const std::string probe =
        "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\"' '" + scratch.file("full") + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
    }
    const D88ImageBuilder disk = diskA();
    ASSERT_TRUE(writeBytes(scratch.file("input.d88"), disk.build()));
    fs::create_directory(scratch.path() / "old");
    fs::create_directory(scratch.path() / "after");
    for (const ExpectedFile& file : kDiskAFiles) {
        ASSERT_TRUE(writeBytes((scratch.path() / "old" / file.name).string(), oldContent(file.name)));
    }
    // One page per old file plus four spare; with Disk A's nineteen files that is 23 pages.
    const std::string pages = std::to_string(std::size(kDiskAFiles) + 4);
    // Everything runs inside one unshare shell, since the tmpfs is gone once that shell exits. The
    // old files are copied in, and the tool runs with its streams and exit status saved outside
    // the mount. Then cp -a copies the result to after before the namespace ends. The status is
    // written after a semicolon, so a failing tool does not stop the rest of the script.
    const std::string script = "cd '" + scratch.path().string() + "' && unshare -m sh -c '"
                               "size=$((" + pages + " * $(getconf PAGESIZE))); "
                               "mount -t tmpfs -o size=$size tmpfs full && "
                               "cp old/* full/ && cd full && { " D88CUT_TOOL " ../input.d88 >../out 2>../err; "
                               "echo $? >../status; } && cd .. && cp -a full/. after/'";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
    Bytes status;
    ASSERT_TRUE(readBytes(scratch.file("status"), status));
    // Some writes run out of room, so the tool exits 1.
    EXPECT_EQ(std::string(status.begin(), status.end()), "1\n");
    Bytes out;
    Bytes err;
    ASSERT_TRUE(readBytes(scratch.file("out"), out));
    ASSERT_TRUE(readBytes(scratch.file("err"), err));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Disk A" + kRecognised + cuttingLines(kDiskAFiles));
    const std::string errors(err.begin(), err.end());

    std::vector<std::string> kept;
    std::vector<std::string> replaced;
    for (const ExpectedFile& file : kDiskAFiles) {
        SCOPED_TRACE(file.name);
        Bytes bytes;
        ASSERT_TRUE(readBytes((scratch.path() / "after" / file.name).string(), bytes));
        const std::string failure = std::string("cannot write ") + file.name + ": " + std::strerror(ENOSPC);
        // A file that still holds its old content must have its ENOSPC failure reported. A
        // replaced file must hold exactly the new bytes and have no failure line, so no file may
        // end up torn.
        if (bytes == oldContent(file.name)) {
            kept.push_back(file.name);
            EXPECT_NE(errors.find(failure), std::string::npos) << errors;
        } else {
            replaced.push_back(file.name);
            EXPECT_EQ(bytes, runBytes(disk, file.track, file.sector, file.length));
            EXPECT_EQ(errors.find(std::string("cannot write ") + file.name + ":"), std::string::npos) << errors;
        }
    }
    // Both lists must be non-empty, which shows that the chosen size gave a mixed outcome and
    // tested something.
    EXPECT_FALSE(kept.empty()) << "the filesystem never ran full";
    EXPECT_FALSE(replaced.empty()) << "the filesystem had no room for anything";
    expectNoTemporaryFilesIn(scratch.path() / "after");
}

TEST_F(ExtractTest, OnlyDeadTemporariesOfThisUserAreRemoved)
{
    fs::create_directory(scratch.path() / "elsewhere");
    ASSERT_TRUE(writeBytes(scratch.file("elsewhere/target"), Bytes(3, 7)));
    // File is a plain file; Locked is a file held under flock while the tool runs; OtherUser is a
    // file handed to another owner; Link and Directory are entries that are not regular files.
    enum class Kind { File, Locked, OtherUser, Link, Directory };
    struct Case {
        const char* name;
        Kind kind;
        bool removed;
        const char* why;
    };
    // Only a plain, unlocked file of this user is removed, and only if its whole name is a dot, a
    // catalogue name or nothing, ".d88cut-", sixteen lowercase hex digits and ".tmp". Every other
    // case must survive.
    const Case cases[] = {
        {".MUSDRV.d88cut-0123456789abcdef.tmp", Kind::File, true, "left by a killed run"},
        {".ADPCM106.d88cut-ffffffffffffffff.tmp", Kind::File, true, "the last file of the disk"},
        {".MUS200.d88cut-0000000000000000.tmp", Kind::File, true, "a name of the other disk"},
        {".d88cut-00000000000000aa.tmp", Kind::File, true, "the probe of the output directory"},
        {".PCMDRV.d88cut-0123456789abcdef.tmp", Kind::Locked, false, "held locked by a live process"},
        {".MUS100.d88cut-0123456789abcdef.tmp", Kind::OtherUser, false, "another user's"},
        {".MUS101.d88cut-0123456789abcdef.tmp", Kind::Link, false, "a symbolic link"},
        {".MUS102.d88cut-0123456789abcdef.tmp", Kind::Directory, false, "a directory"},
        {".MUSDRV.d88cut-0.tmp", Kind::File, false, "an older version's, which held no lock"},
        {".MUSDRV.d88cut-0123456789ABCDEF.tmp", Kind::File, false, "not our digits"},
        {".MUSDRV.d88cut-0123456789abcdef.tmp.keep", Kind::File, false, "more after the pattern"},
        {"MUSDRV.d88cut-0123456789abcdef.tmp", Kind::File, false, "not hidden"},
        {".input.d88.d88cut-0123456789abcdef.tmp", Kind::File, false, "not a catalogue name"},
    };
    // Windows has no lock a live run holds for all its temporary's life, so
    // the tool removes nothing there; and Wine resolves a Unix symbolic link
    // before it acts on the name, so under Wine the link case is left out.
    const bool asRoot = geteuid() == 0;
    std::vector<Case> applicable;
    for (const Case& c : cases) {
        // The link case is dropped under Wine. Handing a file to another owner needs root, so the
        // OtherUser case runs only as root.
        if ((c.kind != Kind::Link || !toolsRunUnderWine()) && (c.kind != Kind::OtherUser || asRoot)) {
            applicable.push_back(c);
        }
    }
    // The descriptor that holds the lock; it stays open across the tool's run, so the lock is live
    // while the tool looks.
    int locked = -1;
    for (const Case& c : applicable) {
        const fs::path path = scratch.path() / c.name;
        if (c.kind == Kind::Link) {
            fs::create_symlink("elsewhere/target", path);
        } else if (c.kind == Kind::Directory) {
            fs::create_directory(path);
        } else {
            ASSERT_TRUE(writeBytes(path.string(), Bytes(5, 1)));
        }
        if (c.kind == Kind::Locked) {
            locked = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // Non-blocking, so a lock that cannot be taken fails the test at once instead of
            // hanging.
            ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
        } else if (c.kind == Kind::OtherUser) {
            // Gives the file a uid and gid other than root's, so it belongs to another user.
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
    }
    const D88ImageBuilder disk = diskA();
    const ToolResult result = runOn(disk.build());
    close(locked);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expectFiles(disk, kDiskAFiles);
    for (const Case& c : applicable) {
        SCOPED_TRACE(c.why);
        // Under emulation the tool removes nothing, so every case must survive there.
        const bool removed = c.removed && !toolsAreEmulated();
        // symlink_status looks at the entry itself, so a link is checked as a link and not through
        // its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(scratch.path() / c.name)), !removed) << c.name;
    }
    // The link's target must be untouched.
    EXPECT_EQ(output("elsewhere/target"), Bytes(3, 7));
}

TEST_F(ExtractTest, InputNamedLikeAStaleTemporaryIsNotRemoved)
{
    const char* const name = ".MUSDRV.d88cut-0123456789abcdef.tmp";
    const D88ImageBuilder disk = diskA();
    const Bytes image = disk.build();
    // The input carries the exact name of a removable stale temporary; the tool must read it and
    // leave it where it is.
    ASSERT_TRUE(writeBytes(scratch.file(name), image));
    const ToolResult result = runD88Cut({name}, scratch.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(output(name), image);
    expectFiles(disk, kDiskAFiles);
}

TEST_F(ExtractTest, KilledRunLeavesEachFileOldOrCompleteAndTheNextRunCleansUp)
{
    if (toolsAreEmulated()) {
        GTEST_SKIP() << "killing the emulator's launcher does not stop the emulated program at once";
    }
    // Several Disk A images with different content, so that a file is
    // complete when it matches any of them and torn when it matches none.
    std::vector<D88ImageBuilder> disks;
    std::vector<Bytes> images;
    // Four Disk A images with the tags p to s, concatenated into one input, so one run rewrites
    // each file four times.
    for (uint8_t tag : {'p', 'q', 'r', 's'}) {
        disks.push_back(diskA(tag));
        images.push_back(disks.back().build());
    }
    const std::string input = scratch.file("input.d88");
    ASSERT_TRUE(writeBytes(input, concatenate(images)));

    // Each directory gets a hard link to the same input and the old content of every catalogue
    // file.
    const auto prepare = [&](const fs::path& directory) {
        fs::create_directory(directory);
        fs::create_hard_link(input, directory / "input.d88");
        for (const ExpectedFile& file : kDiskAFiles) {
            EXPECT_TRUE(writeBytes((directory / file.name).string(), oldContent(file.name)));
        }
    };
    // Counts temporaries instead of failing on them, since a killed run may leave one. Every other
    // entry must be a catalogue file that holds either its old content or one disk's whole run.
    const auto checkEachFileWhole = [&](const fs::path& directory, int& temporaries) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name == "input.d88") {
                continue;
            }
            if (isTemporaryName(name)) {
                ++temporaries;
                continue;
            }
            const auto file = std::find_if(std::begin(kDiskAFiles), std::end(kDiskAFiles),
                                           [&](const ExpectedFile& f) { return name == f.name; });
            ASSERT_NE(file, std::end(kDiskAFiles)) << "unexpected file " << name;
            Bytes bytes;
            ASSERT_TRUE(readBytes(entry.path().string(), bytes));
            bool whole = bytes == oldContent(name);
            for (const D88ImageBuilder& disk : disks) {
                whole = whole || bytes == runBytes(disk, file->track, file->sector, file->length);
            }
            EXPECT_TRUE(whole) << name << " is neither its old content nor complete new content";
        }
    };

    // How long a whole run takes here, to aim the kills across it.
    prepare(scratch.path() / "timing");
    // One uninterrupted run times the tool, so the kills can be spread across it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runD88Cut({"input.d88"}, scratch.path() / "timing").status, 0);
    const auto runTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    constexpr int kTrials = 12;
    int killed = 0;
    int temporaries = 0;
    fs::path last;
    for (int trial = 1; trial <= kTrials; ++trial) {
        last = scratch.path() / ("trial-" + std::to_string(trial));
        prepare(last);
        // Trial t is killed after t/13 of the measured time, so the twelve kills fall between 1/13
        // and 12/13 of a run. A true result counts as a run that was caught alive.
        if (runToolKilledAfter(D88CUT_TOOL, {"input.d88"}, last, runTime * trial / (kTrials + 1))) {
            ++killed;
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        checkEachFileWhole(last, temporaries);
    }
    EXPECT_GT(killed, 0) << "every run finished before its kill";
    // Reported on standard output only, since how many runs are caught and how many temporaries
    // remain depend on timing.
    std::cout << "[          ] " << killed << " of " << kTrials << " runs killed, " << temporaries
              << " temporary files left behind\n";

    // The next run in the directory of the last kill finishes the job and
    // leaves no temporary file of the catalogue behind.
    const ToolResult result = runD88Cut({"input.d88"}, last);
    EXPECT_EQ(result.status, 0);
    for (const ExpectedFile& file : kDiskAFiles) {
        Bytes bytes;
        ASSERT_TRUE(readBytes((last / file.name).string(), bytes)) << file.name;
        // Images are handled in file order, and later copies replace earlier ones, so every file
        // ends with the last image's content.
        EXPECT_EQ(bytes, runBytes(disks.back(), file.track, file.sector, file.length)) << file.name;
    }
    expectNoTemporaryFilesIn(last);
}

}  // namespace
