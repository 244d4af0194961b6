// The one place that knows how each system hands a program its words.
#include "cli/arguments.h"

#include "cli/unicode_text.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#ifdef _WIN32

std::vector<std::string> commandLineWords(int argc, char* argv[])
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Without the wide words the narrow ones are still better than none.
        for (int i = 0; i < argc; ++i) {
            words.push_back(argv[i] != nullptr ? argv[i] : "");
        }
        return words;
    }
    for (int i = 0; i < count; ++i) {
        const std::wstring word(wide[i]);
        words.push_back(utf8FromUtf16(std::u16string(word.begin(), word.end())));
    }
    LocalFree(wide);
    return words;
}

std::filesystem::path pathFromWord(const std::string& word)
{
    const std::u16string units = utf16FromUtf8(word);
    return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

#else

std::vector<std::string> commandLineWords(int argc, char* argv[])
{
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        words.push_back(argv[i] != nullptr ? argv[i] : "");
    }
    return words;
}

std::filesystem::path pathFromWord(const std::string& word)
{
    return std::filesystem::path(word);
}

#endif
