// Opening and reading the image file, POSIX and Windows side by side. Only a
// regular file is read: anything else is refused at open, before a read could
// block on it.
#include "d88/input_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A path whose directory part is not a directory (ENOTDIR) names no file, so it counts as
// NoSuchFile with ENOENT; every error not listed becomes Other, whose reason openFailureReason
// takes from strerror.
OpenFailure failureForError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OpenFailure::NoSuchFile;
    case EISDIR:
        return OpenFailure::IsDirectory;
    case EACCES:
    case EPERM:
        return OpenFailure::PermissionDenied;
    default:
        return OpenFailure::Other;
    }
}

}  // namespace

std::string openFailureReason(OpenFailure failure, int systemError)
{
    // None gives an empty reason; only Other, or a value outside the enum, falls through to
    // strerror of the kept error number.
    switch (failure) {
    case OpenFailure::None:
        return "";
    case OpenFailure::NoSuchFile:
        return "no such file";
    case OpenFailure::IsDirectory:
        return "is a directory";
    case OpenFailure::NotRegularFile:
        return "not a regular file";
    case OpenFailure::PermissionDenied:
        return "permission denied";
    case OpenFailure::Other:
        break;
    }
    return std::strerror(systemError);
}

InputFile::~InputFile()
{
    close();
}

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor(other.descriptor), fileSize(other.fileSize), fileIdentity(other.fileIdentity)
{
    // The moved-from file gets descriptor -1, so its destructor's close touches nothing; its
    // fileSize is left as it was.
    other.descriptor = -1;
    other.fileIdentity = FileIdentity{};
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    // A self-move is skipped: closing first would drop the very descriptor that is about to be
    // taken.
    if (this != &other) {
        close();
        descriptor = other.descriptor;
        fileSize = other.fileSize;
        fileIdentity = other.fileIdentity;
        other.descriptor = -1;
        other.fileIdentity = FileIdentity{};
    }
    return *this;
}

bool InputFile::isOpen() const
{
    return descriptor >= 0;
}

#ifdef _WIN32

OpenFailure InputFile::open(const std::filesystem::path& path, int& systemError)
{
    close();
    systemError = 0;
    // An empty path is refused before any system call, reported as ENOENT.
    if (path.empty()) {
        systemError = ENOENT;
        return OpenFailure::NoSuchFile;
    }
    // Windows cannot open a directory as a file and says only "access
    // denied", so its type is asked first. Wide calls only: a narrow one
    // would pass the name through the ANSI code page and lose what it cannot
    // spell.
    struct _stati64 status;
    if (_wstati64(path.c_str(), &status) != 0) {
        systemError = errno;
        return failureForError(errno);
    }
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        systemError = EISDIR;
        return OpenFailure::IsDirectory;
    }
    const int opened = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (opened < 0) {
        systemError = errno;
        return failureForError(errno);
    }
    // The type is asked again of the open descriptor, since the name may now lead to another file
    // than the one _wstati64 saw; anything but a regular file is closed and refused with no error
    // number.
    if (_fstati64(opened, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        _close(opened);
        systemError = 0;
        return OpenFailure::NotRegularFile;
    }
    descriptor = opened;
    // The size is the one the open descriptor reported, not the earlier stat of the path.
    fileSize = static_cast<uint64_t>(status.st_size);
    fileIdentity = identityOfDescriptor(opened);
    return OpenFailure::None;
}

int64_t InputFile::readAt(uint64_t offset, uint8_t* out, size_t length, int& systemError)
{
    // _read reads from the file position, so the position is first set to offset.
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        systemError = errno;
        return -1;
    }
    size_t total = 0;
    while (total < length) {
        // Each _read asks for at most 0x40000000 bytes, which fits its unsigned count and its int
        // result; a longer read takes several rounds.
        const size_t chunk = length - total < 0x40000000u ? length - total : 0x40000000u;
        const int got = _read(descriptor, out + total, static_cast<unsigned>(chunk));
        if (got < 0) {
            systemError = errno;
            return -1;
        }
        // Zero bytes means the end of the file: the count so far is returned, shorter than length.
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(total);
}

void InputFile::close()
{
    if (descriptor >= 0) {
        _close(descriptor);
        descriptor = -1;
    }
    fileIdentity = FileIdentity{};
}

#else

OpenFailure InputFile::open(const std::filesystem::path& path, int& systemError)
{
    close();
    systemError = 0;
    if (path.empty()) {
        systemError = ENOENT;
        return OpenFailure::NoSuchFile;
    }
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a
    // writer; the type check below refuses such a file before any read.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        systemError = errno;
        return failureForError(errno);
    }
    struct stat status;
    // errno is saved before the descriptor is closed, so close cannot replace the error being
    // reported.
    if (fstat(opened, &status) != 0) {
        systemError = errno;
        ::close(opened);
        return failureForError(systemError);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(opened);
        // Only a directory gets an error number, EISDIR; a FIFO, device or socket is
        // NotRegularFile with 0.
        systemError = S_ISDIR(status.st_mode) ? EISDIR : 0;
        return S_ISDIR(status.st_mode) ? OpenFailure::IsDirectory : OpenFailure::NotRegularFile;
    }
    descriptor = opened;
    fileSize = static_cast<uint64_t>(status.st_size);
    // The identity comes from this same fstat, so it describes the very file whose type was
    // checked.
    fileIdentity = FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), true};
    return OpenFailure::None;
}

int64_t InputFile::readAt(uint64_t offset, uint8_t* out, size_t length, int& systemError)
{
    size_t total = 0;
    while (total < length) {
        // pread reads at offset + total and does not move the file position, so each round resumes
        // after what has already arrived; a call interrupted by a signal (EINTR) is simply made
        // again.
        const ssize_t got = pread(descriptor, out + total, length - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            systemError = errno;
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(total);
}

void InputFile::close()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    // The identity is reset even when nothing was open, so a closed file is never the same file as
    // any other.
    fileIdentity = FileIdentity{};
}

#endif
