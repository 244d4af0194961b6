// The Japanese messages' bytes and the form each stream gets: what the
// probe, the locale's name and --encoding decide between them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/console.h"

namespace {

// Both forms written out here from the text, not taken from the tool.
struct ExpectedText {
    // Selects the message whose two byte strings follow. Each entry is checked both through
    // japaneseText and through writeJapanese.
    JapaneseMessage message;
    // Compared whole, with the trailing period and newline, against the MessageForm::ShiftJis
    // output.
    std::string shiftJis;
    std::string utf8;
};

const ExpectedText kExpected[] = {
    {JapaneseMessage::OpenError,
     "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
     ".\n",
     "ファイルをオープンできません.\n"},
    {JapaneseMessage::DiskARecognised, "Disk A \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
     "Disk A を認識しました.\n"},
    {JapaneseMessage::DiskBRecognised, "Disk B \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
     "Disk B を認識しました.\n"},
};

// Writes one message through writeJapanese into a temporary file and reads every byte back. The
// test then sees what reached the stream, not only what japaneseText holds. When tmpfile fails,
// the failure is recorded and the empty result makes the caller's comparisons fail too.
std::string writtenThrough(MessageForm form, JapaneseMessage message)
{
    std::FILE* file = std::tmpfile();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return "";
    }
    EXPECT_TRUE(writeJapanese(file, form, message));
    // Without the rewind, reading would start at the end of what was written and return nothing.
    std::rewind(file);
    std::string bytes;
    // fgetc returns an int so that EOF stays distinct from a byte 0xFF; each byte is narrowed to
    // char only after that check.
    for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) {
        bytes += static_cast<char>(ch);
    }
    std::fclose(file);
    return bytes;
}

TEST(ConsoleTest, EachMessageHasItsShiftJisAndUtf8Bytes)
{
    for (const ExpectedText& expected : kExpected) {
        // The UTF-8 text names the failing entry in any failure message.
        SCOPED_TRACE(expected.utf8);
        EXPECT_EQ(japaneseText(expected.message).shiftJis, expected.shiftJis);
        EXPECT_EQ(japaneseText(expected.message).utf8, expected.utf8);
        // Writing in a form must give exactly the bytes japaneseText holds for that form.
        EXPECT_EQ(writtenThrough(MessageForm::ShiftJis, expected.message), expected.shiftJis);
        EXPECT_EQ(writtenThrough(MessageForm::Utf8, expected.message), expected.utf8);
    }
}

TEST(ConsoleTest, OnlyATerminalInAUtf8LocaleOrAWindowsConsoleGetsUnicode)
{
    struct Case {
        bool windowsConsole;
        bool terminal;
        bool utf8Locale;
        MessageForm expected;
    };
    // The rows show that windowsConsole decides on its own, whatever the locale. Otherwise, Utf8
    // needs both terminal and utf8Locale, and any other combination gives ShiftJis.
    const Case cases[] = {
        {false, false, false, MessageForm::ShiftJis},  // a file or pipe
        {false, false, true, MessageForm::ShiftJis},   // a file or pipe, whatever the locale
        {false, true, false, MessageForm::ShiftJis},   // a Shift-JIS or "C" terminal
        {false, true, true, MessageForm::Utf8},
        {true, true, false, MessageForm::WindowsConsole},  // any code page, 932 included
        {true, true, true, MessageForm::WindowsConsole},
    };
    for (const Case& c : cases) {
        // The three flags are streamed with no separator between them; the result identifies the
        // failing row.
        SCOPED_TRACE(::testing::Message() << c.windowsConsole << c.terminal << c.utf8Locale);
        StreamTraits traits;
        traits.windowsConsole = c.windowsConsole;
        traits.terminal = c.terminal;
        traits.utf8Locale = c.utf8Locale;
        EXPECT_EQ(chooseMessageForm(traits), c.expected);
    }
}

// When the system lacks the locale the environment names, the name decides:
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
TEST(ConsoleTest, TheLocaleNameDecidesWhenTheSystemLacksIt)
{
    // A null pointer stands for a variable that is not set, which is different from one set to the
    // empty string.
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    };
    // Empty LC_ALL and LC_CTYPE are passed over, so LANG decides. A set LC_ALL of "C" wins over a
    // UTF-8 LANG. Both "UTF-8" and "utf8" count, even before an "@" modifier, while a bare "UTF-8"
    // with no language part does not count.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "ja_JP.SJIS", false},
        {nullptr, nullptr, "ja_JP.eucJP", false},
        {nullptr, nullptr, "en_US", false},
        {nullptr, nullptr, "UTF-8", false},
        {nullptr, nullptr, nullptr, false},
        {"", "", "de_DE.UTF-8", true},
        {"C", nullptr, "de_DE.UTF-8", false},
        {nullptr, "ja_JP.UTF-8", "C", true},
        {"ja_JP.SJIS", "de_DE.UTF-8", "de_DE.UTF-8", false},
    };
    for (const Case& c : cases) {
        // Each null is printed as "-", since streaming a null char pointer is undefined.
        SCOPED_TRACE(::testing::Message() << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
                                          << (c.lang ? c.lang : "-"));
        EXPECT_EQ(environmentNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8);
    }
}

// --encoding names the bytes of every stream but a Windows console, which
// takes characters whatever is named.
TEST(ConsoleTest, ANamedEncodingOverridesAllButAConsole)
{
    struct Case {
        MessageForm probed;
        OutputEncoding named;
        MessageForm expected;
    };
    // Probed keeps what the probe found. A named Utf8 or ShiftJis replaces a probed ShiftJis or
    // Utf8, while WindowsConsole stays whatever is named.
    const Case cases[] = {
        {MessageForm::ShiftJis, OutputEncoding::Probed, MessageForm::ShiftJis},
        {MessageForm::Utf8, OutputEncoding::Probed, MessageForm::Utf8},
        {MessageForm::ShiftJis, OutputEncoding::Utf8, MessageForm::Utf8},
        {MessageForm::Utf8, OutputEncoding::ShiftJis, MessageForm::ShiftJis},
        {MessageForm::WindowsConsole, OutputEncoding::Utf8, MessageForm::WindowsConsole},
        {MessageForm::WindowsConsole, OutputEncoding::ShiftJis, MessageForm::WindowsConsole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.probed) << static_cast<int>(c.named));
        // Only out varies between rows; err is fixed at ShiftJis so that its expectation depends
        // on the named encoding alone.
        MessageForms probed;
        probed.out = c.probed;
        probed.err = MessageForm::ShiftJis;
        const MessageForms chosen = withEncoding(probed, c.named);
        EXPECT_EQ(chosen.out, c.expected);
        // err, probed as ShiftJis, becomes Utf8 only when Utf8 is named; both Probed and ShiftJis
        // leave it as ShiftJis.
        EXPECT_EQ(chosen.err, c.named == OutputEncoding::Utf8 ? MessageForm::Utf8 : MessageForm::ShiftJis);
    }
}

TEST(ConsoleTest, AFileIsNotATerminal)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A regular temporary file is not a terminal, so the probe itself must lead to ShiftJis. This
    // goes through probeStream, not traits set by hand.
    EXPECT_EQ(chooseMessageForm(probeStream(file)), MessageForm::ShiftJis);
    std::fclose(file);
}

}  // namespace
