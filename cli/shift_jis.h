// Shift-JIS (code page 932) bytes read as text through the platform's own
// converter; nothing is guessed: bytes that are not well-formed stay bytes.
#ifndef D88CUT_CLI_SHIFT_JIS_H
#define D88CUT_CLI_SHIFT_JIS_H

#include <string>

// True, with utf8 holding the same text, when every byte of bytes belongs to
// a character of code page 932; false, with utf8 empty, otherwise.
bool decodeShiftJis(const std::string& bytes, std::string& utf8);

#endif
