// Every escape stands for one byte of what was given, so the shown text can
// always be taken back to the bytes, and none of them reaches a terminal raw.
#include "cli/display_text.h"

#include "cli/shift_jis.h"
#include "cli/text_format.h"
#include "cli/unicode_text.h"
#include "cli/utf8_check.h"

namespace {

bool isControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Valid UTF-8 with its controls as \xNN, each byte of them; quoting adds a
// backslash before '"' and '\'.
std::string escapedText(const std::string& bytes, bool quoting)
{
    std::string text;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t start = at;
        const char32_t code = nextCodePoint(bytes, at);
        if (isControl(code)) {
            for (size_t k = start; k < at; ++k) {
                appendFormatted(text, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[k])));
            }
        } else {
            if (quoting && (code == '"' || code == '\\')) {
                text += '\\';
            }
            text.append(bytes, start, at - start);
        }
    }
    return text;
}

bool hasControl(const std::string& utf8)
{
    size_t at = 0;
    while (at < utf8.size()) {
        if (isControl(nextCodePoint(utf8, at))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string shownPath(const std::string& bytes, TextForm form)
{
    if (form == TextForm::Utf8 && isValidUtf8(bytes)) {
        return "\"" + escapedText(bytes, true) + "\"";
    }
    return echoed(bytes);
}

std::string shownDiskName(const std::string& bytes, TextForm form)
{
    std::string text;
    if (form == TextForm::Utf8 && !isValidUtf8(bytes) && shiftJisName(bytes, text)) {
        return "\"" + escapedText(text, true) + "\"";
    }
    return shownPath(bytes, form);
}

std::string shownProgramName(const std::string& bytes, TextForm form)
{
    if (form == TextForm::Utf8 && isValidUtf8(bytes)) {
        return escapedText(bytes, false);
    }
    std::string text;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            text += ch;
        } else {
            appendFormatted(text, "\\x%02X", static_cast<unsigned>(byte));
        }
    }
    return text;
}

bool shiftJisName(const std::string& bytes, std::string& text)
{
    // A C1 control out of the converter stands for no byte of the name, so
    // it could not be shown as the byte it came from.
    if (isValidUtf8(bytes) || !decodeShiftJis(bytes, text) || hasControl(text)) {
        text.clear();
        return false;
    }
    return true;
}

void appendJsonText(std::string& out, const std::string& bytes)
{
    if (!isValidUtf8(bytes)) {
        out += quotedAscii(bytes, "\\u%04x");
        return;
    }
    out += '"';
    // Runs of characters that need no escape go in whole; the only
    // multi-byte characters that need one are C1 controls, 0xC2 0x80-0x9F.
    size_t plainFrom = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool c1 = byte == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
        if (byte != '"' && byte != '\\' && byte >= 0x20 && byte != 0x7F && !c1) {
            continue;
        }
        out.append(bytes, plainFrom, i - plainFrom);
        if (c1) {
            appendFormatted(out, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])));
            ++i;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            appendFormatted(out, "\\u%04x", static_cast<unsigned>(byte));
        }
        plainFrom = i + 1;
    }
    out.append(bytes, plainFrom, std::string::npos);
    out += '"';
}
