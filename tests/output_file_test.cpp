// The output writer on its own, its temporary names predicted and acted on: no
// write through a link, outside its directory or over the input, nor cleanup of a live one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "d88/input_file.h"
#include "d88cut/output_file.h"
#include "testsupport/d88_fixture.h"
#include "testsupport/tool_runner.h"

namespace fs = std::filesystem;

namespace {

// The number of temporary names occupied by links. Since the name source counts up, a write must
// draw this many names plus one.
constexpr int kPlantedLinks = 5;

size_t entriesIn(const fs::path& directory)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

Bytes contentOf(const fs::path& path)
{
    Bytes bytes;
    EXPECT_TRUE(readBytes(path.string(), bytes)) << path;
    return bytes;
}

// The input as the tool holds it: open, known by what it is.
FileIdentity openedIdentity(InputFile& input, const fs::path& path)
{
    // The caller owns the InputFile, so the file stays open while its identity is used, and the
    // identity describes the open file.
    int error = 0;
    EXPECT_EQ(input.open(path, error), OpenFailure::None) << path;
    return input.identity();
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(scratch.path() / "out");
        // Every planted link points at target, so any write through a link would change its three
        // 7 bytes.
        ASSERT_TRUE(writeBytes(scratch.file("target"), Bytes(3, 7)));
    }

    fs::path out() const { return scratch.path() / "out"; }

    void plantLinkAt(const std::string& temporaryName) const
    {
        // The error_code overload turns a link that already stands at the name into a silent
        // no-op.
        std::error_code ignored;  // planted already
        fs::create_symlink(scratch.path() / "target", out() / temporaryName, ignored);
    }

    void expectTargetUntouched() const { EXPECT_EQ(contentOf(scratch.path() / "target"), Bytes(3, 7)); }

    void expectWritten(const fs::path& file, const Bytes& content) const
    {
        // symlink_status is used so that a link standing at the name fails the check even when the
        // file it points to holds the right bytes.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        EXPECT_EQ(contentOf(file), content) << file;
    }

    ScratchDirectory scratch;
    // A default identity, used where a write has no input file to guard.
    const FileIdentity noInput;
};

TEST_F(OutputFileTest, LinksAtTheTemporaryNamesAreNeverWrittenThrough)
{
    // Planted before the write, and planted by the name source itself at the
    // very name it is about to hand out: the moment between choosing a free
    // name and opening it that a neighbour could use.
    struct Case {
        const char* when;
        bool plantWhenNamed;
    };
    for (const Case c : {Case{"before", false}, Case{"while naming", true}}) {
        SCOPED_TRACE(c.when);
        uint64_t next = 0;
        bool writing = false;
        // The name source counts every call. It plants only while writing, and only for the first
        // five names, each at the exact name it is about to return.
        OutputDirectory directory([&] {
            ++next;
            if (writing && c.plantWhenNamed && next <= kPlantedLinks) {
                plantLinkAt(OutputDirectory::temporaryName("MUSDRV", next));
            }
            return next;
        });
        ASSERT_EQ(directory.open(out()).outcome, OutputOutcome::Written);
        next = 0;
        writing = true;
        if (!c.plantWhenNamed) {
            for (uint64_t token = 1; token <= kPlantedLinks; ++token) {
                plantLinkAt(OutputDirectory::temporaryName("MUSDRV", token));
            }
        }
        const Bytes content(3840, static_cast<uint8_t>(c.plantWhenNamed ? 0x11 : 0x22));
        const OutputResult result = directory.write("MUSDRV", content.data(), content.size(), noInput);
        EXPECT_EQ(result.outcome, OutputOutcome::Written) << result.reason;
        // Six names drawn: the five held by links are refused and the sixth is used.
        EXPECT_EQ(next, uint64_t{kPlantedLinks + 1});
        expectWritten(out() / "MUSDRV", content);
        expectTargetUntouched();
    }
}

TEST_F(OutputFileTest, NoFreeNameFailsAndKeepsTheOldFile)
{
    ASSERT_TRUE(writeBytes((out() / "MUS100").string(), Bytes(4, 4)));
    plantLinkAt(OutputDirectory::temporaryName("MUS100", 42));
    // The source always returns 42 and a link already holds that name, so no free name can ever be
    // found.
    OutputDirectory directory([] { return uint64_t{42}; });
    ASSERT_EQ(directory.open(out()).outcome, OutputOutcome::Written);
    const Bytes content(512, 1);
    const OutputResult result = directory.write("MUS100", content.data(), content.size(), noInput);
    EXPECT_EQ(result.outcome, OutputOutcome::Failed);
    // The write fails with EEXIST, and the existing MUS100 keeps its four bytes.
    EXPECT_EQ(result.reason, std::strerror(EEXIST));
    expectWritten(out() / "MUS100", Bytes(4, 4));
    expectTargetUntouched();
}

TEST_F(OutputFileTest, OpeningMakesWhatIsMissingOnlyWhenAskedAndSaysWhyItCannot)
{
    ASSERT_TRUE(writeBytes(scratch.file("plain-file"), Bytes(1, 0)));
    struct Case {
        fs::path directory;
        bool createMissing;
        const char* reason;  // empty when it opens
    };
    // A reason of "" means the directory opens. A nullptr reason means it fails with some
    // non-empty reason; making a directory under a plain file fixes no errno. An empty path fails
    // with ENOENT even when asked to create it.
    const Case cases[] = {
        {scratch.path() / "out", false, ""},
        {scratch.path() / "new" / "deeper", true, ""},
        {scratch.path() / "missing", false, std::strerror(ENOENT)},
        {scratch.path() / "plain-file", false, std::strerror(ENOTDIR)},
        {scratch.path() / "plain-file" / "under", true, nullptr},
        {fs::path(), true, std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory.string() + (c.createMissing ? " (made when missing)" : ""));
        OutputDirectory directory;
        const OutputResult result = directory.open(c.directory, c.createMissing);
        const bool opens = c.reason != nullptr && *c.reason == '\0';
        EXPECT_EQ(result.outcome, opens ? OutputOutcome::Written : OutputOutcome::Failed);
        EXPECT_EQ(directory.isOpen(), opens);
        if (c.reason != nullptr) {
            EXPECT_EQ(result.reason, c.reason);
        } else {
            EXPECT_NE(result.reason, "");
        }
        const Bytes content(256, 5);
        // A write through a directory that failed to open must fail as well.
        const OutputResult written = directory.write("MUS103", content.data(), content.size(), noInput);
        EXPECT_EQ(written.outcome, opens ? OutputOutcome::Written : OutputOutcome::Failed);
        if (opens) {
            expectWritten(c.directory / "MUS103", content);
            EXPECT_EQ(entriesIn(c.directory), 1u);
        }
    }
    // Without createMissing, opening a missing directory creates nothing.
    EXPECT_FALSE(fs::exists(scratch.path() / "missing"));
}

TEST_F(OutputFileTest, ADirectoryOneMayWriteIntoButNotListStillTakesTheFiles)
{
    // Root bypasses permission bits, so the directory would still be listable and the test would
    // prove nothing.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    // Write and search permission only: files can be made in the directory, but it cannot be
    // listed.
    fs::permissions(out(), fs::perms::owner_write | fs::perms::owner_exec);
    OutputDirectory directory;
    const OutputResult opened = directory.open(out());
    ASSERT_EQ(opened.outcome, OutputOutcome::Written) << opened.reason;
    const Bytes content(256, 6);
    EXPECT_EQ(directory.write("MUS105", content.data(), content.size(), noInput).outcome, OutputOutcome::Written);
    // The cleanup cannot list the directory, so it removes nothing. It reports 0 rather than
    // failing the write.
    EXPECT_EQ(directory.removeDeadTemporaries({"MUS105"}, noInput), 0);
    // Full permissions are restored so the scratch directory can be checked and removed.
    fs::permissions(out(), fs::perms::owner_all);
    expectWritten(out() / "MUS105", content);
}

TEST_F(OutputFileTest, TheDirectoryOpenedAtTheStartTakesEveryFileWhateverItsPathNamesLater)
{
    // Between the first file and the second, the directory is moved away and
    // its path made to name another: files keep landing in the one opened,
    // and the cleanup scans only that one.
    struct Case {
        const char* swap;
        bool asLink;
    };
    for (const Case c : {Case{"a link to another directory", true}, Case{"another directory", false}}) {
        SCOPED_TRACE(c.swap);
        const fs::path moved = scratch.path() / "moved";
        const fs::path elsewhere = scratch.path() / "elsewhere";
        fs::remove_all(out());
        fs::remove_all(moved);
        fs::remove_all(elsewhere);
        fs::create_directory(out());
        fs::create_directory(elsewhere);
        // One leftover temporary goes in each directory. Only the one in the directory that was
        // opened may be removed.
        const std::string dead = OutputDirectory::temporaryName("PCMDRV", 0xdead);
        ASSERT_TRUE(writeBytes((out() / dead).string(), Bytes(2, 2)));
        ASSERT_TRUE(writeBytes((elsewhere / dead).string(), Bytes(2, 2)));
        uint64_t next = 0;
        bool swapped = false;
        OutputDirectory directory([&] {
            if (++next == 3) {
                fs::rename(out(), moved);
                if (c.asLink) {
                    fs::create_directory_symlink(elsewhere, out());
                } else {
                    fs::create_directory(out());
                }
                swapped = true;
            }
            return next;
        });
        ASSERT_EQ(directory.open(out()).outcome, OutputOutcome::Written);
        const Bytes first(3840, 1);
        const Bytes second(4096, 2);
        EXPECT_EQ(directory.write("MUSDRV", first.data(), first.size(), noInput).outcome, OutputOutcome::Written);
        EXPECT_EQ(directory.write("PCMDRV", second.data(), second.size(), noInput).outcome, OutputOutcome::Written);
        ASSERT_TRUE(swapped);
        // Exactly one temporary is removed, the one in "moved". "elsewhere" keeps its copy.
        EXPECT_EQ(directory.removeDeadTemporaries({"PCMDRV"}, noInput), 1);
        expectWritten(moved / "MUSDRV", first);
        expectWritten(moved / "PCMDRV", second);
        EXPECT_EQ(entriesIn(moved), 2u);
        EXPECT_EQ(entriesIn(elsewhere), 1u);
        EXPECT_TRUE(fs::exists(elsewhere / dead));
        // Through the link, the path lists elsewhere's one entry; the new plain directory holds
        // none.
        EXPECT_EQ(entriesIn(out()), c.asLink ? 1u : 0u);
        fs::remove(out());
    }
}

TEST_F(OutputFileTest, ANameThatRefersToTheFileBeingReadIsNeverReplaced)
{
    // The image is in the output directory under a catalogue name, reached
    // through another spelling of its folder, or the catalogue name is a
    // hard or a symbolic link to it.
    const Bytes image(100, 9);
    struct Case {
        const char* how;
        fs::path inputPath;  // written with the image
        void (*link)(const fs::path& input, const fs::path& name);
    };
    // In the first case the image itself is out/MUSDRV, reached through "..". The output directory
    // is opened through "./out", a second spelling, so paths cannot be what matches them.
    const Case cases[] = {
        {"the same name", out() / ".." / "out" / "MUSDRV", nullptr},
        {"a hard link", scratch.path() / "image.d88", [](const fs::path& input, const fs::path& name) {
             fs::create_hard_link(input, name);
         }},
        {"a symbolic link", scratch.path() / "image.d88", [](const fs::path& input, const fs::path& name) {
             fs::create_symlink(input, name);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(out());
        fs::create_directory(out());
        ASSERT_TRUE(writeBytes(c.inputPath.string(), image));
        if (c.link != nullptr) {
            c.link(c.inputPath, out() / "MUSDRV");
        }
        InputFile input;
        const FileIdentity identity = openedIdentity(input, c.inputPath);
        OutputDirectory directory;
        ASSERT_EQ(directory.open(scratch.path() / "." / "out").outcome, OutputOutcome::Written);
        const Bytes content(3840, 1);
        const OutputResult result = directory.write("MUSDRV", content.data(), content.size(), identity);
        // IsInput leaves both the image and MUSDRV unchanged and leaves no temporary behind.
        EXPECT_EQ(result.outcome, OutputOutcome::IsInput);
        EXPECT_STREQ(outputOutcomeName(result.outcome), "is-input");
        EXPECT_EQ(contentOf(c.inputPath), image);
        EXPECT_EQ(contentOf(out() / "MUSDRV"), image);
        EXPECT_EQ(entriesIn(out()), 1u);
    }
}

TEST_F(OutputFileTest, TheFileBeingReadIsKnownByWhatIsOpenNotByItsPath)
{
    // Another file is renamed over the input's path after it was opened: a
    // hard link of the image actually being read still may not be replaced,
    // and one of the file that now has its path may.
    const Bytes image(100, 9);
    const Bytes other(100, 8);
    const fs::path inputPath = scratch.path() / "image.d88";
    ASSERT_TRUE(writeBytes(inputPath.string(), image));
    ASSERT_TRUE(writeBytes(scratch.file("other.d88"), other));
    fs::create_hard_link(inputPath, out() / "MUSDRV");
    fs::create_hard_link(scratch.path() / "other.d88", out() / "PCMDRV");
    InputFile input;
    const FileIdentity identity = openedIdentity(input, inputPath);
    // The open InputFile still refers to the original image, so its identity now differs from what
    // the path names.
    fs::rename(scratch.path() / "other.d88", inputPath);

    OutputDirectory directory;
    ASSERT_EQ(directory.open(out()).outcome, OutputOutcome::Written);
    const Bytes content(3840, 1);
    EXPECT_EQ(directory.write("MUSDRV", content.data(), content.size(), identity).outcome, OutputOutcome::IsInput);
    // PCMDRV is a hard link of the file that now holds the input's path, so it may be replaced.
    EXPECT_EQ(directory.write("PCMDRV", content.data(), content.size(), identity).outcome, OutputOutcome::Written);
    EXPECT_EQ(contentOf(out() / "MUSDRV"), image);
    // The path still holds the other file's bytes, so PCMDRV was replaced by a new file rather
    // than written through its link.
    EXPECT_EQ(contentOf(inputPath), other);
    expectWritten(out() / "PCMDRV", content);
}

TEST_F(OutputFileTest, NamesInAnyScriptTakeTheFilesAndKeepTheInputGuard)
{
    // Each name is a folder made for the output, and the image's own name;
    // the image is also linked in as MUSDRV, which must stay as it is.
    // "ソ表" is the one whose Shift-JIS form holds a backslash byte.
    const char* const names[] = {"plain", "出力", "ソ表", "é", "🎵"};
    const Bytes image(100, 9);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path folder = scratch.path() / fs::u8path(name);
        const fs::path directory = folder / fs::u8path(name);
        const fs::path inputPath = folder / fs::u8path(std::string(name) + ".d88");
        fs::create_directory(folder);
        ASSERT_TRUE(writeBytes(inputPath.string(), image));
        InputFile input;
        const FileIdentity identity = openedIdentity(input, inputPath);
        OutputDirectory output;
        // Asking to create missing directories makes the inner folder named like the outer one.
        ASSERT_EQ(output.open(directory, true).outcome, OutputOutcome::Written);
        // The link to the image is made after the directory is opened.
        fs::create_hard_link(inputPath, directory / "MUSDRV");
        const Bytes content(4096, 3);
        EXPECT_EQ(output.write("MUSDRV", content.data(), content.size(), identity).outcome, OutputOutcome::IsInput);
        EXPECT_EQ(output.write("PCMDRV", content.data(), content.size(), identity).outcome, OutputOutcome::Written);
        expectWritten(directory / "PCMDRV", content);
        EXPECT_EQ(contentOf(inputPath), image);
        EXPECT_EQ(entriesIn(directory), 2u);
        // The outer folder holds only the image and the output directory.
        EXPECT_EQ(entriesIn(folder), 2u);
    }
}

TEST_F(OutputFileTest, CleanupBesideLiveWritesNeverTakesTheirTemporaries)
{
    std::atomic<bool> writing{true};
    int removed = 0;
    // A second OutputDirectory on the same path keeps sweeping for dead temporaries of MUSDRV
    // while the main thread writes.
    std::thread cleaner([&] {
        OutputDirectory directory;
        if (directory.open(out()).outcome != OutputOutcome::Written) {
            ADD_FAILURE() << "the cleanup's directory cannot be opened";
            return;
        }
        while (writing) {
            // removed is touched only by this thread and is read after join.
            removed += directory.removeDeadTemporaries({"MUSDRV"}, noInput);
        }
    });
    OutputDirectory directory;
    ASSERT_EQ(directory.open(out()).outcome, OutputOutcome::Written);
    int failures = 0;
    // None of the 300 writes may fail, even though the cleaner runs beside each one.
    for (int round = 0; round < 300; ++round) {
        const Bytes content(3840, static_cast<uint8_t>(round));
        const OutputResult result = directory.write("MUSDRV", content.data(), content.size(), noInput);
        if (result.outcome != OutputOutcome::Written) {
            ++failures;
            ADD_FAILURE() << "round " << round << ": " << result.reason;
        }
        // Every 50th round the file is checked to hold that round's bytes.
        if (round % 50 == 0) {
            expectWritten(out() / "MUSDRV", content);
        }
    }
    writing = false;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    // Only MUSDRV remains, with no temporary left over by either thread.
    EXPECT_EQ(entriesIn(out()), 1u);
    // The count printed may be any number. It only shows how often the cleaner caught a temporary
    // before its lock.
    std::cout << "[          ] the cleanup removed " << removed << " temporaries caught before their lock\n";
}

}  // namespace
