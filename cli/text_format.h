// printf-style formatting into a std::string, and the one way both tools
// show bytes of unknown encoding (paths, disk names) as plain ASCII.
#ifndef D88CUT_CLI_TEXT_FORMAT_H
#define D88CUT_CLI_TEXT_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__GNUC__)
#define D88CUT_PRINTF_LIKE(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define D88CUT_PRINTF_LIKE(formatIndex, firstArgument)
#endif

std::string formatted(const char* format, ...) D88CUT_PRINTF_LIKE(1, 2);
void appendFormatted(std::string& text, const char* format, ...) D88CUT_PRINTF_LIKE(2, 3);

// value in decimal, as "%lld" writes it but without parsing a format: the
// reports write a few numbers for every record of a file.
void appendDecimal(std::string& text, int64_t value);

// The three digits of every number below 1000, with leading zeros.
struct DecimalTriples {
    char digits[3000];
};
constexpr DecimalTriples makeDecimalTriples()
{
    DecimalTriples triples{};
    for (int value = 0; value < 1000; ++value) {
        triples.digits[3 * value] = static_cast<char>('0' + value / 100);
        triples.digits[3 * value + 1] = static_cast<char>('0' + value / 10 % 10);
        triples.digits[3 * value + 2] = static_cast<char>('0' + value % 10);
    }
    return triples;
}
inline constexpr DecimalTriples kDecimalTriples = makeDecimalTriples();

// Writes value in decimal at out, which has room for kMaxDecimalDigits
// characters, and returns the end of what it wrote.
constexpr int kMaxDecimalDigits = 20;
char* writeLongDecimal(char* out, uint64_t value);
inline char* writeDecimal(char* out, uint64_t value)
{
    // A report's numbers are mostly the bytes of sector IDs: below 1000,
    // their digits come from a table, without a division or a call.
    if (value < 1000) {
        const char* digits = kDecimalTriples.digits + 3 * value;
        if (value >= 100) {
            out[0] = digits[0];
            out[1] = digits[1];
            out[2] = digits[2];
            return out + 3;
        }
        if (value >= 10) {
            out[0] = digits[1];
            out[1] = digits[2];
            return out + 2;
        }
        out[0] = digits[2];
        return out + 1;
    }
    return writeLongDecimal(out, value);
}

// How many characters writeDecimal takes for value: a line made once takes
// another number of the same width in place of the one it was made with.
inline int decimalWidth(uint64_t value)
{
    if (value < 1000) {
        return value < 10 ? 1 : value < 100 ? 2 : 3;
    }
    int width = 3;
    for (value /= 1000; value > 0; value /= 10) {
        ++width;
    }
    return width;
}

// A line of at most Capacity characters built in place, for lines written
// many thousand times over: no format is parsed and nothing is allocated. A
// character that would not fit is left out, so nothing is written past the
// room, and a number goes in only where any number would fit; callers give
// room for the most their pieces can take.
template <size_t Capacity>
class ShortText {
public:
    ShortText& add(char ch)
    {
        if (used < Capacity) {
            bytes[used++] = ch;
        }
        return *this;
    }
    ShortText& number(uint64_t value)
    {
        if (Capacity - used >= kMaxDecimalDigits) {
            used = static_cast<size_t>(writeDecimal(bytes + used, value) - bytes);
        }
        return *this;
    }
    const char* data() const { return bytes; }
    size_t size() const { return used; }
    size_t room() const { return Capacity - used; }
    void clear() { used = 0; }

private:
    char bytes[Capacity];
    size_t used = 0;
};

// value in decimal, right-aligned in width characters as "%*lld" does.
void appendDecimal(std::string& text, int64_t value, int width);

// bytes as ASCII: '"' and '\\' behind a backslash, printable ASCII as it is,
// and any other byte through otherByteFormat (a printf format taking the
// byte as an unsigned int).
std::string escapedAscii(const std::string& bytes, const char* otherByteFormat);
// The same in double quotes.
std::string quotedAscii(const std::string& bytes, const char* otherByteFormat);

// A path or name echoed in a message or a report: quoted, and escaped as
// \xNN where it is not printable ASCII, so that no byte of it can act on a
// terminal.
std::string echoed(const std::string& bytes);

#endif
