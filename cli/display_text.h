// How a path, a disk name or the program's own name reads in a message or a
// report: as text where the output is UTF-8, as quoted ASCII elsewhere, and
// never with a character that acts on a terminal (C0, DEL and C1 controls).
#ifndef D88CUT_CLI_DISPLAY_TEXT_H
#define D88CUT_CLI_DISPLAY_TEXT_H

#include <string>

enum class TextForm {
    Ascii,  // every byte outside printable ASCII as \xNN: files, pipes, C locale
    Utf8,   // UTF-8 text as it is, controls escaped: UTF-8 terminals, consoles, JSON, SVG
};

// In double quotes, with '"' and '\' behind a backslash. In Utf8 form a path
// that is valid UTF-8 is shown as text, with each byte of a control as \xNN;
// any other path, and every path in Ascii form, as echoed() shows it.
std::string shownPath(const std::string& bytes, TextForm form);

// As shownPath, and in Utf8 form a name that is not UTF-8 but reads as
// Shift-JIS is shown as that text.
std::string shownDiskName(const std::string& bytes, TextForm form);

// The program name in a usage line: as shownPath, but without quotes and
// with '"' and '\' as they are, so that a Windows path reads as one.
std::string shownProgramName(const std::string& bytes, TextForm form);

// A disk name that is not UTF-8 but well-formed Shift-JIS with no control
// character, as UTF-8 text; false otherwise.
bool shiftJisName(const std::string& bytes, std::string& text);

// bytes as a JSON string. Valid UTF-8 is that text, with '"', '\' and every
// control (C0, DEL, C1) escaped; anything else keeps every byte, each outside
// printable ASCII as the character \u00XX.
void appendJsonText(std::string& out, const std::string& bytes);

#endif
