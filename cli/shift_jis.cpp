// iconv on POSIX systems, MultiByteToWideChar on Windows: each system's own
// table for code page 932, so a name reads as that system's tools read it.
#include "cli/shift_jis.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/unicode_text.h"
#else
#include <iconv.h>

#include <cerrno>
#endif

#ifdef _WIN32

bool decodeShiftJis(const std::string& bytes, std::string& utf8)
{
    utf8.clear();
    if (bytes.empty()) {
        return true;
    }
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    std::u16string wide(static_cast<size_t>(units), u'\0');
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), length, reinterpret_cast<wchar_t*>(&wide[0]),
                            units) != units) {
        return false;
    }
    utf8 = utf8FromUtf16(wide);
    return true;
}

#else

namespace {

// CP932 is the Windows table, which disk names were written with; a
// converter without it still knows plain Shift-JIS.
iconv_t openConverter()
{
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    return converter != reinterpret_cast<iconv_t>(-1) ? converter : iconv_open("UTF-8", "SHIFT_JIS");
}

}  // namespace

bool decodeShiftJis(const std::string& bytes, std::string& utf8)
{
    utf8.clear();
    const iconv_t converter = openConverter();
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // A Shift-JIS character of one or two bytes never takes more than four in UTF-8.
    std::string in = bytes;
    std::string out(bytes.size() * 4 + 4, '\0');
    char* inAt = &in[0];
    size_t inLeft = in.size();
    char* outAt = &out[0];
    size_t outLeft = out.size();
    const size_t converted = iconv(converter, inLeft > 0 ? &inAt : nullptr, &inLeft, &outAt, &outLeft);
    const bool whole = converted != static_cast<size_t>(-1) && inLeft == 0 &&
                       iconv(converter, nullptr, nullptr, &outAt, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!whole) {
        return false;
    }
    out.resize(out.size() - outLeft);
    utf8 = out;
    return true;
}

#endif
