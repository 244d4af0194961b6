// The cut loop into memory, as the page runs it: the same files, bytes,
// zero-filled tails, skips and messages as d88cut writes into a directory
// for the same input.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "d88cut/cut.h"
#include "testsupport/d88_fixture.h"
#include "testsupport/tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Reads a stream from its start in 4096-byte blocks. The rewind makes the result everything
// written so far, wherever the position was.
std::string contentOf(std::FILE* stream)
{
    std::string text;
    std::rewind(stream);
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;) {
        text.append(block, got);
    }
    return text;
}

Bytes sample()
{
    // Two standard images, A then B, end to end in one file.
    return concatenate({standardDisk('A', 0xC3, "SAMPLE DISK A").build(), standardDisk('B', 0x08, "SAMPLE DISK B").build()});
}

Bytes cutAt(Bytes bytes, size_t length)
{
    // The bytes are taken by value, so the caller's copy is untouched. A longer length would pad
    // with zeros instead of cutting.
    bytes.resize(length);
    return bytes;
}

TEST(CutTest, MemoryCutMatchesTheCommandLine)
{
    D88ImageBuilder holed = standardDisk('H', 0xC3, "HOLED");
    // One image with three kinds of damage: a missing sector, a missing track, and a sector of
    // only 10 bytes.
    holed.removeSector(63, 8).removeTrack(74).setSectorData(56, 13, Bytes(10, 0x99));
    const Bytes good = standardDisk('G', 0xC3, "GOOD").build();
    const struct {
        const char* what;
        Bytes input;
    } cases[] = {
        {"the sample", sample()},
        {"the sample cut off inside track 63", cutAt(sample(), 277000)},
        {"a good copy, then one cut off", concatenate({good, cutAt(standardDisk('D', 0xC3, "").build(), 277000)})},
        {"holes, then a good copy", concatenate({holed.build(), good})},
        {"no disk at all", Bytes(4096, 0x41)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        ASSERT_TRUE(writeBytes(scratch.file("input.d88"), c.input));
        // The command-line tool runs in the scratch directory on the same bytes. What it prints
        // and the files it leaves there are the reference for the memory cut.
        const ToolResult tool = runTool(D88CUT_TOOL, {"input.d88"}, scratch.path());
        ASSERT_EQ(tool.status, 0) << tool.err;

        ByteSource source(c.input.data(), c.input.size());
        D88Reader reader(source);
        MemoryFiles memory;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        const CutSummary summary = cutCatalogues(
            reader, [&memory](const char* name, const uint8_t* bytes, size_t length) {
                return memory.write(name, bytes, length);
            },
            [out, err](const CutMessage& message) { printCutMessage(message, out, MessageForm::ShiftJis, err); });
        EXPECT_FALSE(summary.anyFailed);
        EXPECT_FALSE(summary.readFailed);
        // The notice of no disk is the command line's own, after the cut.
        const bool noDiskNotice = tool.err.find("no Disk A or Disk B found") != std::string::npos;
        // anyRecognised is false exactly when the tool printed its notice of no disk.
        EXPECT_EQ(summary.anyRecognised, !noDiskNotice);
        EXPECT_EQ(contentOf(out), tool.out);
        // cutCatalogues does not print that notice, so err must then be empty. Any other stderr
        // text must match byte for byte.
        EXPECT_EQ(contentOf(err), noDiskNotice ? "" : tool.err);
        std::fclose(out);
        std::fclose(err);

        std::map<std::string, Bytes> onDisk;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
            const std::string name = entry.path().filename().string();
            // Every file the tool left except its own input must match a file kept in memory.
            if (name != "input.d88") {
                ASSERT_TRUE(readBytes(entry.path().string(), onDisk[name]));
            }
        }
        std::map<std::string, Bytes> inMemory;
        for (const MemoryFile& file : memory.files()) {
            // emplace returns false on a repeated name, which would mean MemoryFiles kept one name
            // twice while the directory holds it once.
            EXPECT_TRUE(inMemory.emplace(file.name, file.bytes).second) << file.name << " kept twice";
        }
        EXPECT_EQ(inMemory, onDisk);
    }
}

// A name written again takes the new bytes and keeps its place.
TEST(CutTest, MemoryFilesReplaceANameInPlace)
{
    MemoryFiles memory;
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4};
    const uint8_t third[] = {5, 6};
    EXPECT_EQ(memory.write("A", first, sizeof first).outcome, OutputOutcome::Written);
    EXPECT_EQ(memory.write("B", second, sizeof second).outcome, OutputOutcome::Written);
    // Writing A again replaces its bytes but not its place, so files() still has two entries, A
    // first and B second.
    EXPECT_EQ(memory.write("A", third, sizeof third).outcome, OutputOutcome::Written);
    ASSERT_EQ(memory.files().size(), 2u);
    EXPECT_EQ(memory.files()[0].name, "A");
    EXPECT_EQ(memory.files()[0].bytes, Bytes({5, 6}));
    EXPECT_EQ(memory.files()[1].name, "B");
    EXPECT_EQ(memory.files()[1].bytes, Bytes({4}));
}

}  // namespace
