// End to end: the user's names in several scripts for image and directory, under
// code pages 932 and 1252 on Windows; every file lands where named, input kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/d88_fixture.h"
#include "tests/expected_catalogue.h"
#include "tests/tool_under_test.h"

namespace fs = std::filesystem;

namespace {

// "ソ表" is the name whose Shift-JIS form holds a backslash byte (0x5C) after
// each of its lead bytes: read as bytes, it is a path with separators in it.
const char* const kNames[] = {"plain", "出力", "ソ表", "é", "🎵"};

Bytes contentOf(const fs::path& path)
{
    Bytes bytes;
    EXPECT_TRUE(readBytes(path.string(), bytes)) << path;
    return bytes;
}

size_t entriesIn(const fs::path& directory)
{
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        ++count;
    }
    return count;
}

class NamesTest : public ::testing::Test {
protected:
    // A Japanese locale of the suite's own, made once: the system may have
    // none installed, and under Wine it is what sets code page 932.
    static void SetUpTestSuite()
    {
        locales = std::make_unique<ScratchDirectory>();
        const fs::path made = locales->path() / "ja_JP.UTF-8";
        const std::string command = "localedef -i ja_JP -f UTF-8 '" + made.string() + "' >/dev/null 2>&1";
        japaneseMade = std::system(command.c_str()) == 0 && fs::exists(made / "LC_CTYPE");
    }

    static void TearDownTestSuite() { locales.reset(); }

    // Cuts NAME/NAME.d88 into NAME/NAME (made by the run) for every name,
    // then again with the image linked in as MUSDRV, under the locale that
    // environment sets.
    void cutEveryName(const std::string& environment)
    {
        const D88ImageBuilder disk = standardDisk('n', 0xC3, "DISK A");
        const Bytes image = disk.build();
        for (const char* name : kNames) {
            SCOPED_TRACE(name);
            const fs::path folder = scratch.path() / fs::u8path(name);
            const fs::path output = folder / fs::u8path(name);
            const fs::path input = folder / fs::u8path(std::string(name) + ".d88");
            fs::create_directory(folder);
            ASSERT_TRUE(writeBytes(input.string(), image));
            const std::vector<std::string> args = {"-d", std::string(name) + "/" + name,
                                                   std::string(name) + "/" + name + ".d88"};

            const ToolResult first = runD88Cut(args, scratch.path(), environment);
            EXPECT_EQ(first.err, "");
            if (first.status != 0) {
                ADD_FAILURE() << "status " << first.status;
                continue;
            }
            EXPECT_EQ(entriesIn(output), std::size(kDiskAFiles));
            for (const ExpectedFile& file : kDiskAFiles) {
                EXPECT_TRUE(contentOf(output / file.name) == runBytes(disk, file.track, file.sector, file.length))
                    << file.name;
            }
            EXPECT_EQ(entriesIn(folder), 2u);

            fs::remove(output / "MUSDRV");
            fs::create_hard_link(input, output / "MUSDRV");
            fs::remove(output / "PCMDRV");
            const ToolResult second = runD88Cut(args, scratch.path(), environment);
            EXPECT_EQ(second.status, 1);
            EXPECT_EQ(second.err, lines("d88cut: MUSDRV is the disk image being read; not overwritten\n"));
            EXPECT_TRUE(contentOf(input) == image);
            EXPECT_TRUE(contentOf(output / "PCMDRV") == runBytes(disk, 18, 1, 4096));
            EXPECT_EQ(entriesIn(output), std::size(kDiskAFiles));
        }
    }

    static std::unique_ptr<ScratchDirectory> locales;
    static bool japaneseMade;
    ScratchDirectory scratch;
};

std::unique_ptr<ScratchDirectory> NamesTest::locales;
bool NamesTest::japaneseMade = false;

TEST_F(NamesTest, EveryNameUnderAJapaneseLocale)
{
    if (!japaneseMade) {
        GTEST_SKIP() << "localedef cannot make ja_JP.UTF-8 here (its sources are in Debian's locales package)";
    }
    cutEveryName("LOCPATH='" + locales->path().string() + "' LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8");
}

TEST_F(NamesTest, EveryNameUnderAWesternLocale)
{
    cutEveryName("LC_ALL=C.UTF-8 LANG=C.UTF-8");
}

}  // namespace
