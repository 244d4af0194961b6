// File identities from open handles, POSIX and Windows side by side: what is
// asked of an open handle stays true of it however its names change.
#include "d88/file_identity.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

// Tells whether two open handles name one file by comparing device, or volume serial number, and
// file index, or inode; identityOfDescriptor fills these from fstat on POSIX, and on Windows turns
// the C runtime descriptor into a HANDLE for GetFileInformationByHandle. An identity the system
// could not give stays unknown, and sameFile never matches it, not even with itself.
bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

#ifdef _WIN32

FileIdentity identityOfHandle(void* handle)
{
    BY_HANDLE_FILE_INFORMATION information;
    FileIdentity identity;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        return identity;
    }
    identity.device = information.dwVolumeSerialNumber;
    // The file index arrives in two 32-bit halves; the high half goes into the upper 32 bits.
    identity.file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.known = true;
    return identity;
}

FileIdentity identityOfDescriptor(int descriptor)
{
    const intptr_t handle = _get_osfhandle(descriptor);
    // A descriptor with no handle behind it gives -1, and the identity stays unknown.
    if (handle == -1) {
        return FileIdentity{};
    }
    return identityOfHandle(reinterpret_cast<void*>(handle));
}

#else

FileIdentity identityOfDescriptor(int descriptor)
{
    struct stat status {};
    FileIdentity identity;
    if (fstat(descriptor, &status) == 0) {
        identity.device = static_cast<uint64_t>(status.st_dev);
        identity.file = static_cast<uint64_t>(status.st_ino);
        identity.known = true;
    }
    return identity;
}

#endif
