// The process's command line as the tools read it: one string a word, the
// bytes as given on POSIX systems and the wide command line as UTF-8 on
// Windows, and each word back as the path it names, with nothing lost.
#ifndef D88CUT_CLI_ARGUMENTS_H
#define D88CUT_CLI_ARGUMENTS_H

#include <filesystem>
#include <string>
#include <vector>

// The words of the command line, the program's name first. On POSIX systems
// they are argv's; on Windows argc and argv are the process's own, and the
// words come from the wide command line instead, so that no name is lost to
// the ANSI code page.
std::vector<std::string> commandLineWords(int argc, char* argv[]);

// The path a word names: its bytes on POSIX systems, its UTF-16 on Windows.
std::filesystem::path pathFromWord(const std::string& word);

#endif
