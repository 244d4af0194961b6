// Which file an open handle refers to, as the file system counts files: two
// are one file exactly when both are known and equal, whatever paths say.
#ifndef D88CUT_D88_FILE_IDENTITY_H
#define D88CUT_D88_FILE_IDENTITY_H

#include <cstdint>

struct FileIdentity {
    uint64_t device = 0;  // the device (POSIX) or the volume's serial number (Windows)
    uint64_t file = 0;    // the inode (POSIX) or the file index on the volume (Windows)
    bool known = false;   // false when the system could not tell
};

// Whether a and b are known to be the same file; an unknown identity is the
// same as nothing.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// The identity of the file open as descriptor (a C runtime descriptor on
// Windows).
FileIdentity identityOfDescriptor(int descriptor);

#ifdef _WIN32
// The identity of the file open as handle, a Windows HANDLE.
FileIdentity identityOfHandle(void* handle);
#endif

#endif
