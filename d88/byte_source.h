// The bytes of one D88 file, wherever they live: a span the caller owns, or
// an open input file read in small blocks through a small cache. Memory is
// the cache's fixed size whatever the file or its headers claim, so a sparse
// file of gigabytes costs no more than a floppy image.
#ifndef D88CUT_D88_BYTE_SOURCE_H
#define D88CUT_D88_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d88/input_file.h"

class ByteSource {
public:
    // A file is read in blocks of this size, and this many are kept (256 KiB):
    // an ordinary track lies in one or two blocks, so the tracks a run goes
    // through stay cached. A crafted file whose records lie blocks apart
    // costs one read per record header, which the record limit bounds.
    static constexpr size_t kBlockSize = 4096;
    static constexpr size_t kCachedBlocks = 64;

    // The bytes of a file already in memory; they must outlive the source.
    ByteSource(const uint8_t* data, size_t size);
    // An open input file; the source takes it over.
    explicit ByteSource(InputFile&& file);
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    uint64_t size() const { return totalSize; }
    // Copies up to length bytes at offset into out and returns how many: fewer
    // only at the end of the bytes, or after a read error (see failed()).
    size_t read(uint64_t offset, uint8_t* out, size_t length);

    // A read error is final: once one happened every read delivers nothing,
    // so no result is ever made of bytes the error cut short.
    bool failed() const { return readError != 0; }
    int systemError() const { return readError; }
    // Bytes asked of the operating system so far.
    uint64_t bytesFetched() const { return fetched; }

private:
    // The cache slot holding block index, read in now if it was not; null
    // after a read error.
    const uint8_t* cachedBlock(uint64_t index, size_t& held);

    const uint8_t* memory = nullptr;
    uint64_t totalSize = 0;
    InputFile file;
    // Each block has one slot it may sit in, chosen by a hash of its index,
    // so that blocks a fixed stride apart do not all fall into a few slots.
    struct Slot {
        uint64_t block = UINT64_MAX;  // UINT64_MAX while empty
        size_t held = 0;              // bytes read into it; fewer than a block at the file's end
    };
    std::vector<Slot> slots;
    // kCachedBlocks blocks, allocated at the first read and left uncleared:
    // only the pages that reads fill are ever touched.
    std::unique_ptr<uint8_t[]> cache;
    int readError = 0;
    uint64_t fetched = 0;
};

#endif
