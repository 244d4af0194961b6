// The start-up probe of the standard streams and the writers for each form;
// the only code that asks the system what a stream is or what its locale says.
#include "cli/console.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "cli/unicode_text.h"
#else
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#endif

namespace {

// One row a message: the Shift-JIS bytes the tool has always written, and
// the same text in UTF-8.
const JapaneseText kJapaneseTexts[] = {
    // ファイルをオープンできません.
    {"\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
     "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n",
     u8"\u30D5\u30A1\u30A4\u30EB\u3092\u30AA\u30FC\u30D7\u30F3\u3067\u304D\u307E\u305B\u3093.\n"},
    // Disk A を認識しました.
    {"Disk A \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
     u8"Disk A \u3092\u8A8D\u8B58\u3057\u307E\u3057\u305F.\n"},
    // Disk B を認識しました.
    {"Disk B \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n",
     u8"Disk B \u3092\u8A8D\u8B58\u3057\u307E\u3057\u305F.\n"},
};

bool writeBytes(std::FILE* stream, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// The character set part of a locale name, "language_TERRITORY.codeset@modifier",
// compared without case, '-' or '_'.
bool nameSaysUtf8(const char* name)
{
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    std::string codeset;
    for (const char* at = dot + 1; *at != '\0' && *at != '@'; ++at) {
        if (*at != '-' && *at != '_') {
            codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
        }
    }
    return codeset == "utf8";
}

#ifdef _WIN32
HANDLE consoleHandleOf(std::FILE* stream)
{
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

// A console shows UTF-16 whatever its code page; the bytes already in the
// stream's buffer go first so the lines keep their order.
bool writeToConsole(std::FILE* stream, const std::string& utf8)
{
    if (std::fflush(stream) != 0) {
        return false;
    }
    if (utf8.empty()) {
        return true;
    }
    const std::u16string wide = utf16FromUtf8(utf8);
    // The console moves to a new line on LF alone; CR LF is what text streams write there.
    std::wstring withCr;
    for (const char16_t unit : wide) {
        if (unit == u'\n') {
            withCr += L'\r';
        }
        withCr += static_cast<wchar_t>(unit);
    }
    DWORD written = 0;
    return WriteConsoleW(consoleHandleOf(stream), withCr.data(), static_cast<DWORD>(withCr.size()), &written,
                         nullptr) != 0 &&
           written == withCr.size();
}
#endif

}  // namespace

const JapaneseText& japaneseText(JapaneseMessage message)
{
    return kJapaneseTexts[static_cast<int>(message)];
}

TextForm textForm(MessageForm form)
{
    return form == MessageForm::ShiftJis ? TextForm::Ascii : TextForm::Utf8;
}

bool environmentNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang)
{
    for (const char* value : {lcAll, lcCtype, lang}) {
        if (value != nullptr && *value != '\0') {
            return nameSaysUtf8(value);
        }
    }
    return false;
}

MessageForm chooseMessageForm(const StreamTraits& traits)
{
    if (traits.windowsConsole) {
        return MessageForm::WindowsConsole;
    }
    if (traits.terminal && traits.utf8Locale) {
        return MessageForm::Utf8;
    }
    return MessageForm::ShiftJis;
}

StreamTraits probeStream(std::FILE* stream)
{
    StreamTraits traits;
#ifdef _WIN32
    DWORD mode = 0;
    const HANDLE handle = consoleHandleOf(stream);
    traits.windowsConsole = handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    traits.terminal = traits.windowsConsole;
#else
    traits.terminal = isatty(fileno(stream)) == 1;
    if (traits.terminal) {
        // Only the character set is wanted; the tool itself keeps running in
        // the "C" locale, so its numbers and messages do not change.
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        const std::string previous = current != nullptr ? current : "C";
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            const char* codeset = nl_langinfo(CODESET);
            traits.utf8Locale = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                                       std::strcmp(codeset, "utf8") == 0);
        } else {
            // A fresh system often lacks the locale its user names; the name
            // still says which bytes the terminal shows.
            traits.utf8Locale =
                environmentNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
        }
        std::setlocale(LC_CTYPE, previous.c_str());
    }
#endif
    return traits;
}

MessageForms probeStandardStreams()
{
    MessageForms forms;
    forms.out = chooseMessageForm(probeStream(stdout));
    forms.err = chooseMessageForm(probeStream(stderr));
    return forms;
}

MessageForms withEncoding(const MessageForms& forms, OutputEncoding encoding)
{
    if (encoding == OutputEncoding::Probed) {
        return forms;
    }
    const MessageForm named = encoding == OutputEncoding::Utf8 ? MessageForm::Utf8 : MessageForm::ShiftJis;
    MessageForms chosen;
    chosen.out = forms.out == MessageForm::WindowsConsole ? forms.out : named;
    chosen.err = forms.err == MessageForm::WindowsConsole ? forms.err : named;
    return chosen;
}

bool writeJapanese(std::FILE* stream, MessageForm form, JapaneseMessage message)
{
    const JapaneseText& text = japaneseText(message);
    return writeText(stream, form, form == MessageForm::ShiftJis ? text.shiftJis : text.utf8);
}

bool writeText(std::FILE* stream, MessageForm form, const std::string& text)
{
#ifdef _WIN32
    if (form == MessageForm::WindowsConsole) {
        return writeToConsole(stream, text);
    }
#else
    (void)form;
#endif
    return writeBytes(stream, text);
}
