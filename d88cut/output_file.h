// Output files in the one directory opened for the run, each renamed over its
// name from its own exclusive temporary once complete; never over the input.
#ifndef D88CUT_D88CUT_OUTPUT_FILE_H
#define D88CUT_D88CUT_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "d88/file_identity.h"

enum class OutputOutcome {
    Written,
    IsInput,  // the name refers to the input file: nothing was written
    Failed,   // nothing was replaced; the reason says why
};

// "written", "is-input", "failed".
const char* outputOutcomeName(OutputOutcome outcome);

struct OutputResult {
    OutputOutcome outcome;
    std::string reason;  // the system's reason when Failed, otherwise empty
};

// Gives the 64 bits that tell one temporary file from another.
using TemporaryTokenSource = std::function<uint64_t()>;

class OutputDirectory {
public:
    // Temporary names come from random bits mixed with the process id.
    OutputDirectory();
    // Temporary names come from tokens, so that a test can predict them, and
    // act at the moment a name is chosen.
    explicit OutputDirectory(TemporaryTokenSource tokens);
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // Opens directory, made first with any missing parents when
    // createMissing, and holds it until the object goes: every later call
    // works in the directory opened here, whatever its path names by then.
    // Then checks that a file can be created in it (see checkWritable).
    // Written when both succeed; Failed with the reason otherwise, and the
    // object stays closed.
    OutputResult open(const std::filesystem::path& directory, bool createMissing = false);
    bool isOpen() const;

    // Whether a file can be created in the directory: creates a temporary
    // file there and removes it again.
    OutputResult checkWritable();

    // Removes, in one scan of the directory, the temporaries of these output
    // names (and of checkWritable) whose run has ended: regular files of this
    // user that no process holds locked, never the input file. Returns how
    // many went. Where locks are not available (Windows), it removes nothing.
    int removeDeadTemporaries(const std::vector<std::string>& names, const FileIdentity& input) const;

    // Writes length bytes to name in the directory through a temporary file,
    // renamed over name once complete; never when name refers to the input
    // file, through a link or as another name of it.
    OutputResult write(const std::string& name, const uint8_t* bytes, size_t length, const FileIdentity& input);

    // ".NAME.d88cut-XXXXXXXXXXXXXXXX.tmp", the token in 16 hex digits; for
    // an empty name (checkWritable's) ".d88cut-XXXXXXXXXXXXXXXX.tmp".
    static std::string temporaryName(const std::string& name, uint64_t token);

private:
    uint64_t nextToken();
    void close();

    TemporaryTokenSource tokens;
    std::random_device randomBits;
    uint64_t processSalt;  // the process id, mixed in once
#ifdef _WIN32
    const std::filesystem::path& place() const { return opened; }
    void* handle = nullptr;        // the directory, shared for reading and writing but not deletion
    std::filesystem::path opened;  // where it was found when opened, links resolved
#else
    int place() const { return descriptor; }
    int descriptor = -1;  // the directory; every name is looked up relative to it
#endif
};

#endif
