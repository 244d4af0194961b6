// Temporaries, locks and cleanup, POSIX and Windows side by side: every name is
// looked up in the directory opened at the start, and only dead runs' go.
#include "d88cut/output_file.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <chrono>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr char kTemporaryMarker[] = ".d88cut-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTokenDigits = 16;
// Names are random, so running out of them means something keeps taking
// them on purpose; give up rather than loop.
constexpr int kCreateAttempts = 64;
constexpr char kNotOpen[] = "the output directory is not open";

struct OutcomeName {
    OutputOutcome outcome;
    const char* name;
};
constexpr OutcomeName kOutcomeNames[] = {
    {OutputOutcome::Written, "written"},
    {OutputOutcome::IsInput, "is-input"},
    {OutputOutcome::Failed, "failed"},
};

OutputResult failed(const std::string& reason)
{
    return OutputResult{OutputOutcome::Failed, reason};
}

OutputResult failedWith(int error)
{
    return failed(std::strerror(error));
}

OutputResult succeeded()
{
    return OutputResult{OutputOutcome::Written, ""};
}

int processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A temporary file this run created, open for writing.
struct Temporary {
    std::string name;  // within the directory
    int fd = -1;
    // The file's identity once locked, to tell it from whatever else may
    // take its name later (POSIX only).
    FileIdentity held;
};

#ifdef _WIN32

// Where the directory is: the path it was found at when opened.
using Place = const fs::path&;

// The names written here are ASCII, and taken as UTF-8 so that no code page
// comes into it.
fs::path pathIn(Place directory, const std::string& name)
{
    return directory / fs::u8path(name);
}

// The error numbers the messages are made from, for the Windows errors a
// directory and its files meet.
struct WindowsError {
    DWORD code;
    int error;
};
constexpr WindowsError kWindowsErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},     {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},         {ERROR_ACCESS_DENIED, EACCES},      {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},      {ERROR_FILE_EXISTS, EEXIST},        {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIRECTORY, ENOTDIR},          {ERROR_DISK_FULL, ENOSPC},          {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_WRITE_PROTECT, EROFS},        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},  {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
};

OutputResult failedWithWindowsError(DWORD code)
{
    for (const WindowsError& entry : kWindowsErrors) {
        if (entry.code == code) {
            return failedWith(entry.error);
        }
    }
    return failed("Windows error " + std::to_string(code));
}

// Where the directory open as handle is, with every link and junction on the
// way resolved, so that no later change to one leads the names elsewhere;
// fallback when the system cannot say.
fs::path resolvedPath(HANDLE handle, const fs::path& fallback)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return fallback;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return fs::path(buffer);
        }
        buffer.assign(length + 1, L'\0');
    }
    return fallback;
}

// Windows: _O_EXCL fails on any existing name, a link included. No lock is
// taken, since nothing removes temporaries there (see removeDeadTemporaries).
int createExclusive(Place directory, const std::string& name, int& fd)
{
    const errno_t error =
        _wsopen_s(&fd, pathIn(directory, name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
    return error == 0 ? 0 : error;
}

bool lockAndKeep(Place, Temporary&)
{
    return true;
}

int writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const unsigned chunk = length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length);
        const int written = _write(fd, bytes, chunk);
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

// Windows cannot rename a file it holds open without sharing it for
// deletion, so the temporary is closed, and the close checked, first.
int closeBeforeRename(Temporary& temporary)
{
    const int result = _close(temporary.fd);
    temporary.fd = -1;
    return result == 0 ? 0 : errno;
}

bool stillOurs(Place, const Temporary&)
{
    return true;
}

void closeTemporary(Temporary& temporary)
{
    if (temporary.fd >= 0) {
        _close(temporary.fd);
        temporary.fd = -1;
    }
}

void removeTemporary(Place directory, Temporary& temporary)
{
    closeTemporary(temporary);
    DeleteFileW(pathIn(directory, temporary.name).c_str());
}

// Windows refuses to replace a file that another process has open at that
// moment (another run replacing or comparing the same name), so a refused
// rename is tried again for a while before it counts as failed.
OutputResult renameOver(Place directory, const std::string& from, const std::string& to)
{
    constexpr int kRenameAttempts = 200;
    const fs::path source = pathIn(directory, from);
    const fs::path target = pathIn(directory, to);
    DWORD error = ERROR_ACCESS_DENIED;
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return succeeded();
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return failedWithWindowsError(error);
}

// The file name refers to, a link followed: the file a write through the
// link would reach.
FileIdentity identityAt(Place directory, const std::string& name)
{
    // Attributes only, shared every way: the look never stands in the way of
    // another run's rename.
    const HANDLE file = CreateFileW(pathIn(directory, name).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return FileIdentity{};
    }
    const FileIdentity identity = identityOfHandle(file);
    CloseHandle(file);
    return identity;
}

#else

// The directory: every name is looked up relative to its descriptor.
using Place = int;

OutputResult failedWithErrno()
{
    return failedWith(errno);
}

FileIdentity identityOf(const struct stat& status)
{
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), true};
}

bool isHexDigit(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
}

// The output name a file is a temporary of: true with name set when file is
// ".NAME.d88cut-XXXXXXXXXXXXXXXX.tmp" or the probe ".d88cut-XXXXXXXXXXXXXXXX.tmp".
bool temporaryOf(const std::string& file, std::string& name)
{
    const size_t marker = std::strlen(kTemporaryMarker);
    const size_t suffix = std::strlen(kTemporarySuffix);
    if (file.size() < marker + kTokenDigits + suffix ||
        file.compare(file.size() - suffix, suffix, kTemporarySuffix) != 0) {
        return false;
    }
    const size_t tokenStart = file.size() - suffix - kTokenDigits;
    for (size_t i = tokenStart; i < tokenStart + kTokenDigits; ++i) {
        if (!isHexDigit(file[i])) {
            return false;
        }
    }
    const size_t markerStart = tokenStart - marker;
    if (file.compare(markerStart, marker, kTemporaryMarker) != 0) {
        return false;
    }
    if (markerStart == 0) {
        name.clear();
        return true;
    }
    if (markerStart < 2 || file[0] != '.') {
        return false;
    }
    name = file.substr(1, markerStart - 1);
    return true;
}

int createExclusive(Place directory, const std::string& name, int& fd)
{
    // O_EXCL fails on any existing name, a dangling link included; O_NOFOLLOW
    // says so once more for systems that would follow one.
    fd = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0 ? 0 : errno;
}

// The file name itself refers to, a link not followed.
FileIdentity identityOfName(Place directory, const std::string& name)
{
    struct stat named {};
    return fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 ? identityOf(named) : FileIdentity{};
}

// Whether the name still refers to the file this run holds open: a
// neighbour who may delete in the directory could have put something else there.
bool stillOurs(Place directory, const Temporary& temporary)
{
    return sameFile(identityOfName(directory, temporary.name), temporary.held);
}

void closeTemporary(Temporary& temporary)
{
    if (temporary.fd >= 0) {
        close(temporary.fd);
        temporary.fd = -1;
    }
}

void removeTemporary(Place directory, Temporary& temporary)
{
    if (stillOurs(directory, temporary)) {
        unlinkat(directory, temporary.name.c_str(), 0);
    }
    closeTemporary(temporary);
}

// The lock tells a cleanup that this temporary is alive. A cleanup may take
// the lock of a file just created and not yet locked; it then unlinks it, so
// the file is given up when its lock is taken or its last name is gone.
bool lockAndKeep(Place directory, Temporary& temporary)
{
    struct stat held {};
    if (flock(temporary.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (fstat(temporary.fd, &held) == 0) {
            temporary.held = identityOf(held);
        }
        removeTemporary(directory, temporary);
        return false;
    }
    // Any other failure means the filesystem has no such locks: a cleanup
    // cannot lock the file either, so it leaves it alone.
    if (fstat(temporary.fd, &held) != 0 || held.st_nlink == 0) {
        closeTemporary(temporary);
        return false;
    }
    temporary.held = identityOf(held);
    return true;
}

int writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

OutputResult renameOver(Place directory, const std::string& from, const std::string& to)
{
    return renameat(directory, from.c_str(), directory, to.c_str()) == 0 ? succeeded() : failedWithErrno();
}

// The descriptor stays open, and so locked, until the rename is done; closing
// a duplicate asks the filesystem for the errors a close would report
// (a network filesystem writes back then) without giving up the lock.
int closeBeforeRename(Temporary& temporary)
{
    const int duplicate = fcntl(temporary.fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
        return errno;
    }
    return close(duplicate) == 0 ? 0 : errno;
}

// The file name refers to, a link followed: the file a write through the
// link would reach.
FileIdentity identityAt(Place directory, const std::string& name)
{
    struct stat named {};
    return fstatat(directory, name.c_str(), &named, 0) == 0 ? identityOf(named) : FileIdentity{};
}

#endif

// Creates a temporary of name in directory, locked, under the first free
// name the tokens give.
int createTemporary(Place directory, const std::string& name, const std::function<uint64_t()>& next,
                    Temporary& temporary)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporary.name = OutputDirectory::temporaryName(name, next());
        error = createExclusive(directory, temporary.name, temporary.fd);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            return error;
        }
        if (lockAndKeep(directory, temporary)) {
            return 0;
        }
        error = EEXIST;
    }
    return error;
}

}  // namespace

const char* outputOutcomeName(OutputOutcome outcome)
{
    for (const OutcomeName& entry : kOutcomeNames) {
        if (entry.outcome == outcome) {
            return entry.name;
        }
    }
    return "unknown";
}

OutputDirectory::OutputDirectory() : processSalt(static_cast<uint64_t>(processId()) * 0x9E3779B97F4A7C15u)
{
}

OutputDirectory::OutputDirectory(TemporaryTokenSource tokenSource) : tokens(std::move(tokenSource)), processSalt(0)
{
}

OutputDirectory::~OutputDirectory()
{
    close();
}

uint64_t OutputDirectory::nextToken()
{
    if (tokens) {
        return tokens();
    }
    // Random bits make a name hard to guess; the process id keeps two runs
    // apart even where the random source is weak.
    const uint64_t random = (uint64_t{randomBits()} << 32) ^ uint64_t{randomBits()};
    return random ^ processSalt;
}

std::string OutputDirectory::temporaryName(const std::string& name, uint64_t token)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(kTokenDigits, '0');
    for (size_t i = kTokenDigits; i-- > 0; token >>= 4) {
        hex[i] = kDigits[token & 0xF];
    }
    return (name.empty() ? "" : "." + name) + kTemporaryMarker + hex + kTemporarySuffix;
}

OutputResult OutputDirectory::open(const fs::path& directory, bool createMissing)
{
    close();
    if (directory.empty()) {
        return failedWith(ENOENT);
    }
    if (createMissing) {
        std::error_code error;
        fs::create_directories(directory, error);
        if (error) {
            return failed(error.message());
        }
    }
#ifdef _WIN32
    std::error_code error;
    const fs::path absolute = fs::absolute(directory, error);
    if (error) {
        return failed(error.message());
    }
    // Listing access, so that the share mode counts: without read, write or
    // delete access an open holds nothing back. Not shared for deletion, so
    // the directory can be neither removed nor renamed while it is held.
    HANDLE held = CreateFileW(absolute.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return failedWithWindowsError(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(held, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(held);
        return failedWith(ENOTDIR);
    }
    handle = held;
    opened = resolvedPath(held, absolute);
#else
    // A link here is followed: it is the user's word for the directory. What
    // the path names later no longer matters.
    int held = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    if (held < 0 && errno == EACCES) {
        // A directory one may write into but not list still takes the files;
        // only the cleanup, which lists it, passes it over.
        held = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    if (held < 0) {
        return failedWithErrno();
    }
    descriptor = held;
#endif
    const OutputResult writable = checkWritable();
    if (writable.outcome != OutputOutcome::Written) {
        close();
    }
    return writable;
}

bool OutputDirectory::isOpen() const
{
#ifdef _WIN32
    return handle != nullptr;
#else
    return descriptor >= 0;
#endif
}

void OutputDirectory::close()
{
#ifdef _WIN32
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
    opened.clear();
#else
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
#endif
}

OutputResult OutputDirectory::checkWritable()
{
    if (!isOpen()) {
        return failed(kNotOpen);
    }
    Temporary probe;
    const int error = createTemporary(place(), "", [this] { return nextToken(); }, probe);
    if (error != 0) {
        return failedWith(error);
    }
    removeTemporary(place(), probe);
    return succeeded();
}

OutputResult OutputDirectory::write(const std::string& name, const uint8_t* bytes, size_t length,
                                    const FileIdentity& input)
{
    if (!isOpen()) {
        return failed(kNotOpen);
    }
    // A link is followed: renaming over it would leave the input alone, but
    // a catalogue name that leads to the file being read is a mistake to
    // report rather than paper over.
    if (sameFile(identityAt(place(), name), input)) {
        return OutputResult{OutputOutcome::IsInput, ""};
    }
    Temporary temporary;
    const int createError = createTemporary(place(), name, [this] { return nextToken(); }, temporary);
    if (createError != 0) {
        return failedWith(createError);
    }
    int error = writeAll(temporary.fd, bytes, length);
    if (error == 0) {
        error = closeBeforeRename(temporary);
    }
    if (error != 0) {
        removeTemporary(place(), temporary);
        return failedWith(error);
    }
    if (!stillOurs(place(), temporary)) {
        closeTemporary(temporary);
        return failed("its temporary file was replaced by another");
    }
    const OutputResult renamed = renameOver(place(), temporary.name, name);
    if (renamed.outcome != OutputOutcome::Written) {
        removeTemporary(place(), temporary);
        return renamed;
    }
    closeTemporary(temporary);
    return renamed;
}

int OutputDirectory::removeDeadTemporaries(const std::vector<std::string>& names, const FileIdentity& input) const
{
#ifdef _WIN32
    // Without a lock that a live run holds, a live temporary cannot be told
    // from a dead one, so they are all left alone.
    (void)names;
    (void)input;
    return 0;
#else
    if (descriptor < 0) {
        return 0;
    }
    // The listing gets a descriptor of its own, opened through the held one:
    // the same directory whatever its path names now, with a read position
    // no other scan shares.
    const int listed = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) {
        return 0;
    }
    DIR* listing = fdopendir(listed);
    if (listing == nullptr) {
        ::close(listed);
        return 0;
    }
    const std::set<std::string> wanted(names.begin(), names.end());
    const uid_t user = geteuid();
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string file = entry->d_name;
        std::string name;
        if (!temporaryOf(file, name) || (!name.empty() && wanted.count(name) == 0)) {
            continue;
        }
        struct stat seen {};
        if (fstatat(descriptor, file.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
            seen.st_uid != user || sameFile(identityOf(seen), input)) {
            continue;
        }
        // O_NONBLOCK: should a FIFO take the name after the look above,
        // opening it must not wait for a writer.
        const int fd = openat(descriptor, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        // A live run holds its lock from creation to rename; one that has
        // created its file but not locked it yet finds it unlinked and makes
        // another.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == user &&
            sameFile(identityOf(held), identityOf(seen)) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            sameFile(identityOfName(descriptor, file), identityOf(held)) &&
            unlinkat(descriptor, file.c_str(), 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    closedir(listing);
    return removed;
#endif
}
