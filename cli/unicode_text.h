// UTF-16 and the 8-bit form both tools hold text in: UTF-8, stretched to carry
// the lone surrogates a Windows name may hold, so that every UTF-16 string
// survives the round trip unchanged.
#ifndef D88CUT_CLI_UNICODE_TEXT_H
#define D88CUT_CLI_UNICODE_TEXT_H

#include <string>

// Each code unit pair as one UTF-8 sequence; a lone surrogate as the
// three bytes its number would take (not valid UTF-8, so it is shown escaped).
std::string utf8FromUtf16(const std::u16string& units);

// The inverse of utf8FromUtf16; a byte that starts no sequence becomes U+FFFD.
std::u16string utf16FromUtf8(const std::string& bytes);

// The code point starting at bytes[at] of a string isValidUtf8 accepts, with
// at moved past it.
char32_t nextCodePoint(const std::string& bytes, size_t& at);

#endif
