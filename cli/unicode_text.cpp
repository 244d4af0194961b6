// The conversions are by hand rather than through a library so that the
// surrogates no standard converter keeps come back as they went in.
#include "cli/unicode_text.h"

namespace {

// Encodes by range with no surrogate check, so a lone 0xD800 becomes ED A0 80 and comes back
// through utf16FromUtf8 unchanged; U+00E9 gives C3 A9.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string utf8FromUtf16(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // Only a high unit directly followed by a low one is combined: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600; any other surrogate is encoded alone.
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string utf16FromUtf8(const std::string& bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // Lead bytes 0x80-0xC1 and 0xF5-0xFF start no sequence and get length 0; the 0xE0-0xEF
        // range also takes ED A0-BF, which is how lone surrogates from utf8FromUtf16 are read
        // back.
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                                                         : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (size_t k = 1; k < length; ++k) {
            // A sequence cut off by the string's end reads its missing byte as 0, which fails the
            // continuation test like any other bad byte.
            const auto byte = i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
            if ((byte & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        // Overlong forms fail the least-value test: E0 80 80 decodes to 0, below 0x800. A failure
        // skips one byte only, so each byte after it is tried again and each continuation byte
        // becomes its own U+FFFD.
        if (length == 0 || code < least || code > 0x10FFFF) {
            units += u'\uFFFD';
            ++i;
            continue;
        }
        // For 0x1F600, 0x1F600 - 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low
        // ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
        i += length;
    }
    return units;
}

char32_t nextCodePoint(const std::string& bytes, size_t& at)
{
    // The length comes from the lead byte alone and no continuation byte is checked, which is why
    // the string must already be valid UTF-8.
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    }
    at += length;
    return code;
}
