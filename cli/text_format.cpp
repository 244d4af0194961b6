// Formatting helpers shared by both tools' messages and reports.
#include "cli/text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void appendFormattedList(std::string& text, const char* format, std::va_list arguments)
{
    // Most pieces are short: format straight into room at the end, and only a
    // longer one a second time.
    constexpr size_t kFirstTry = 256;
    std::va_list again;
    va_copy(again, arguments);
    const size_t start = text.size();
    text.resize(start + kFirstTry);
    const int length = std::vsnprintf(&text[start], kFirstTry, format, arguments);
    if (length < 0) {
        text.resize(start);
    } else if (static_cast<size_t>(length) < kFirstTry) {
        text.resize(start + static_cast<size_t>(length));
    } else {
        text.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[start], static_cast<size_t>(length) + 1, format, again);
        text.resize(start + static_cast<size_t>(length));
    }
    va_end(again);
}

}  // namespace

std::string formatted(const char* format, ...)
{
    std::string text;
    std::va_list arguments;
    va_start(arguments, format);
    appendFormattedList(text, format, arguments);
    va_end(arguments);
    return text;
}

void appendFormatted(std::string& text, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    appendFormattedList(text, format, arguments);
    va_end(arguments);
}

void appendDecimal(std::string& text, int64_t value)
{
    appendDecimal(text, value, 0);
}

char* writeLongDecimal(char* out, uint64_t value)
{
    // Two digits a division, from a table of the hundred pairs.
    static const char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[kMaxDecimalDigits];
    char* const end = digits + kMaxDecimalDigits;
    char* first = end;
    while (value >= 100) {
        const auto pair = static_cast<size_t>(value % 100) * 2;
        value /= 100;
        first -= 2;
        std::memcpy(first, kDigitPairs + pair, 2);
    }
    if (value >= 10) {
        first -= 2;
        std::memcpy(first, kDigitPairs + static_cast<size_t>(value) * 2, 2);
    } else {
        *--first = static_cast<char>('0' + value);
    }
    const auto length = static_cast<size_t>(end - first);
    std::memcpy(out, first, length);
    return out + length;
}

void appendDecimal(std::string& text, int64_t value, int width)
{
    // The magnitude is taken unsigned so that INT64_MIN works too.
    char digits[kMaxDecimalDigits + 1];
    char* end = digits;
    if (value < 0) {
        *end++ = '-';
    }
    end = writeDecimal(end, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    const auto length = static_cast<int>(end - digits);
    if (width > length) {
        text.append(static_cast<size_t>(width - length), ' ');
    }
    text.append(digits, static_cast<size_t>(length));
}

std::string escapedAscii(const std::string& bytes, const char* otherByteFormat)
{
    std::string text;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += ch;
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += ch;
        } else {
            appendFormatted(text, otherByteFormat, static_cast<unsigned>(byte));
        }
    }
    return text;
}

std::string quotedAscii(const std::string& bytes, const char* otherByteFormat)
{
    return "\"" + escapedAscii(bytes, otherByteFormat) + "\"";
}

std::string echoed(const std::string& bytes)
{
    return quotedAscii(bytes, "\\x%02X");
}
