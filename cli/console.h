// The Japanese messages, and how text reaches each standard stream: UTF-8 to
// a terminal whose locale is UTF-8, UTF-16 through the console API to a
// Windows console, and Shift-JIS bytes and plain ASCII everywhere else (files,
// pipes, Shift-JIS terminals) unless the user names an encoding, so that what
// a script captures never changes by itself.
#ifndef D88CUT_CLI_CONSOLE_H
#define D88CUT_CLI_CONSOLE_H

#include <cstdio>
#include <string>

#include "cli/display_text.h"

enum class JapaneseMessage { OpenError, DiskARecognised, DiskBRecognised };

// One message in both byte forms; each ends with "\n".
struct JapaneseText {
    const char* shiftJis;
    const char* utf8;
};

const JapaneseText& japaneseText(JapaneseMessage message);

enum class MessageForm { ShiftJis, Utf8, WindowsConsole };

// How paths and names read in a stream of that form: as text where the
// stream takes UTF-8 or characters, as quoted ASCII where it takes Shift-JIS.
TextForm textForm(MessageForm form);

// What the start-up probe learns about one stream.
struct StreamTraits {
    bool windowsConsole = false;  // a console handle the console API accepts
    bool terminal = false;        // POSIX isatty
    bool utf8Locale = false;      // the environment's LC_CTYPE character set is UTF-8
};

MessageForm chooseMessageForm(const StreamTraits& traits);

// Probes stream (stdout or stderr) once; the environment's locale is looked
// at and the process's own locale is left as it was.
StreamTraits probeStream(std::FILE* stream);

// Whether the locale the environment names is a UTF-8 one, judged by the
// name alone ("de_DE.UTF-8", "C.utf8"): what decides when the system does
// not have that locale. lcAll, lcCtype and lang are the variables' values,
// null when unset; the first that is set and not empty counts.
bool environmentNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The form for each standard stream, decided once at start-up. Both default
// to Shift-JIS, the form for anything that is not a terminal.
struct MessageForms {
    MessageForm out = MessageForm::ShiftJis;
    MessageForm err = MessageForm::ShiftJis;
};

MessageForms probeStandardStreams();

// The encoding a user names for both streams, over what the probe found.
enum class OutputEncoding { Probed, Utf8, ShiftJis };

// forms with encoding applied: a Windows console keeps its Unicode interface,
// since it takes characters, not bytes; every other stream gets the bytes named.
MessageForms withEncoding(const MessageForms& forms, OutputEncoding encoding);

// Writes the message to stream in form. False when the write fails.
bool writeJapanese(std::FILE* stream, MessageForm form, JapaneseMessage message);

// Writes text, UTF-8 or ASCII as textForm(form) made it, to stream: as it is,
// or as characters to a Windows console. False when the write fails.
bool writeText(std::FILE* stream, MessageForm form, const std::string& text);

#endif
