// How paths and names read in each output, and the UTF-16 round trip that
// Windows names take: every escape is a byte of what was given, no control
// character is ever left raw, and no name is lost on the way.
#include <gtest/gtest.h>

#include <string>

#include "cli/display_text.h"
#include "cli/unicode_text.h"

namespace {

TEST(DisplayTextTest, PathsAndNamesInEachForm)
{
    struct Case {
        std::string bytes;
        std::string ascii;     // shownPath in Ascii form, as today
        std::string utf8Path;  // shownPath in Utf8 form
        std::string utf8Name;  // shownDiskName in Utf8 form
        std::string program;   // shownProgramName in Utf8 form
    };
    const Case cases[] = {
        {"plain.d88", "\"plain.d88\"", "\"plain.d88\"", "\"plain.d88\"", "plain.d88"},
        {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\"", "\"say \\\"hi\\\" \\\\\"", "\"say \\\"hi\\\" \\\\\"",
         "say \"hi\" \\"},
        {"ディスク", "\"\\xE3\\x83\\x87\\xE3\\x82\\xA3\\xE3\\x82\\xB9\\xE3\\x82\\xAF\"", "\"ディスク\"", "\"ディスク\"",
         "ディスク"},
        // C0, DEL and C1 (here CSI, U+009B) stay escaped, a byte at a time.
        {"a\x1B[2J\x7F\xC2\x9B" "b", "\"a\\x1B[2J\\x7F\\xC2\\x9Bb\"", "\"a\\x1B[2J\\x7F\\xC2\\x9Bb\"",
         "\"a\\x1B[2J\\x7F\\xC2\\x9Bb\"", "a\\x1B[2J\\x7F\\xC2\\x9Bb"},
        // Shift-JIS: only a disk name is decoded.
        {"\x83\x66\x83\x42\x83\x58\x83\x4E", "\"\\x83f\\x83B\\x83X\\x83N\"", "\"\\x83f\\x83B\\x83X\\x83N\"",
         "\"ディスク\"", "\\x83f\\x83B\\x83X\\x83N"},
        // Neither UTF-8 nor Shift-JIS: bytes.
        {"caf\xE9", "\"caf\\xE9\"", "\"caf\\xE9\"", "\"caf\\xE9\"", "caf\\xE9"},
        // A lone surrogate from a Windows name is no UTF-8.
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\"", "\"\\xED\\xA0\\x80\"", "\"\\xED\\xA0\\x80\"", "\\xED\\xA0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        EXPECT_EQ(shownPath(c.bytes, TextForm::Ascii), c.ascii);
        EXPECT_EQ(shownDiskName(c.bytes, TextForm::Ascii), c.ascii);
        EXPECT_EQ(shownPath(c.bytes, TextForm::Utf8), c.utf8Path);
        EXPECT_EQ(shownDiskName(c.bytes, TextForm::Utf8), c.utf8Name);
        EXPECT_EQ(shownProgramName(c.bytes, TextForm::Utf8), c.program);
    }
    EXPECT_EQ(shownProgramName("C:\\Tools\\d88cut.exe", TextForm::Ascii), "C:\\Tools\\d88cut.exe");
    EXPECT_EQ(shownProgramName("./ディ\x1B", TextForm::Ascii), "./\\xE3\\x83\\x87\\xE3\\x82\\xA3\\x1B");
}

TEST(DisplayTextTest, AShiftJisNameWithAControlStaysBytes)
{
    std::string text;
    EXPECT_TRUE(shiftJisName("\x83\x66\x83\x42 \xB1", text));
    EXPECT_EQ(text, "ディ ｱ");
    for (const std::string& bytes : {std::string("\x83\x66\x1B"), std::string("plain"), std::string("\x83"),
                                     std::string("\xE3\x83\x87")}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(shiftJisName(bytes, text));
        EXPECT_EQ(text, "");
    }
}

TEST(DisplayTextTest, JsonStringsEscapeEveryControl)
{
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"ディスク", "\"ディスク\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\x01\x1B\x7F\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "\"\\u0001\\u001b\\u007f\\u0080\\u009b\\u009f\xC2\xA0\""},
        {"caf\xE9\x1B", "\"caf\\u00e9\\u001b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string out = "x";
        appendJsonText(out, c.bytes);
        EXPECT_EQ(out, "x" + c.json);
    }
}

TEST(DisplayTextTest, Utf16SurvivesTheRoundTrip)
{
    const std::u16string cases[] = {
        u"plain", u"ディスク.d88", u"\U0001F4BE disk", std::u16string(1, char16_t(0xD800)) + u"x",
        u"x" + std::u16string(1, char16_t(0xDFFF)), std::u16string{char16_t(0xDC00), char16_t(0xD800)}, u"",
    };
    for (const std::u16string& units : cases) {
        EXPECT_EQ(utf16FromUtf8(utf8FromUtf16(units)), units);
    }
    EXPECT_EQ(utf8FromUtf16(u"ディ\U0001F4BE"), "ディ\xF0\x9F\x92\xBE");
    EXPECT_EQ(utf16FromUtf8("a\xFF" "b"), u"a\uFFFD" "b");
}

}  // namespace
