// Reading through the block cache, and plain copying for memory.
#include "d88/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

// A null data pointer gives an empty source whatever size says, so read() never touches it.
ByteSource::ByteSource(const uint8_t* data, size_t size) : memory(data), totalSize(data != nullptr ? size : 0)
{
}

ByteSource::ByteSource(InputFile&& opened) : totalSize(opened.size()), file(std::move(opened))
{
}

const uint8_t* ByteSource::cachedBlock(uint64_t index, size_t& held)
{
    if (slots.empty()) {
        slots.resize(kCachedBlocks);
        cache.reset(new uint8_t[kCachedBlocks * kBlockSize]);
    }
    // The index times a fixed odd constant, upper bits shifted down, then modulo 64: a block
    // evicts whichever block last sat in its slot.
    const size_t slot = static_cast<size_t>((index * 0x9E3779B97F4A7C15u) >> 32) % kCachedBlocks;
    uint8_t* bytes = cache.get() + slot * kBlockSize;
    if (slots[slot].block != index) {
        const uint64_t start = index * kBlockSize;
        // The last block is shorter: in a 10000-byte file, block 2 starts at 8192 and asks for
        // 1808 bytes.
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(kBlockSize, totalSize - start));
        int error = 0;
        const int64_t got = file.readAt(start, bytes, wanted, error);
        if (got < 0) {
            // A failure without a system error number is kept as -1, so failed() still turns true.
            readError = error != 0 ? error : -1;
            slots[slot] = Slot{};
            return nullptr;
        }
        // Counts the bytes requested, not those the read returned.
        fetched += wanted;
        // A file that shrank since it was opened ends where the read did.
        slots[slot] = Slot{index, static_cast<size_t>(got)};
    }
    held = slots[slot].held;
    return bytes;
}

size_t ByteSource::read(uint64_t offset, uint8_t* out, size_t length)
{
    if (failed() || offset >= totalSize || length == 0) {
        return 0;
    }
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, totalSize - offset));
    if (memory != nullptr) {
        std::memcpy(out, memory + offset, wanted);
        return wanted;
    }
    size_t copied = 0;
    while (copied < wanted) {
        const uint64_t at = offset + copied;
        size_t held = 0;
        const uint8_t* bytes = cachedBlock(at / kBlockSize, held);
        if (bytes == nullptr) {
            return 0;
        }
        const size_t inBlock = static_cast<size_t>(at % kBlockSize);
        // An offset beyond what the block held means the file ended early, and the copy returns
        // short.
        if (inBlock >= held) {
            break;
        }
        const size_t piece = std::min(wanted - copied, held - inBlock);
        std::memcpy(out + copied, bytes + inBlock, piece);
        copied += piece;
    }
    return copied;
}
