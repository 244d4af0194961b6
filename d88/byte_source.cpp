// Block reading and caching for a file, and plain copying for memory.
#include "d88/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Small enough that a track in a far corner of a sparse file costs little.
constexpr uint64_t kBlockSize = ByteSource::kViewBlockSize;
// Where the reading goes on from the block before, as it does through an
// ordinary image, this many blocks come in one read: enough that a read
// costs little per byte, few enough that the buffers stay small, since each
// new page of a buffer costs more than the bytes a read copies into it.
constexpr uint64_t kBlocksPerSequentialRead = 4;
// At most this many reads' buffers (384 KiB) are kept. The reader moves
// through a file track by track and reads a sector's data right after its
// header, so what it needs again is mostly recent; a block read again costs a
// copy from the system's cache, where a new buffer would cost memory the
// system must first clear.
constexpr size_t kMaxReads = 6;

}  // namespace

ByteSource::ByteSource(const uint8_t* data, size_t size) : memory(data), totalSize(data != nullptr ? size : 0)
{
}

ByteSource::ByteSource(InputFile&& opened) : totalSize(opened.size()), file(std::move(opened))
{
}

size_t ByteSource::freeRead()
{
    if (reads.size() < kMaxReads) {
        // Left uninitialised: a read fills what each block will say it holds.
        reads.push_back(Read{std::unique_ptr<uint8_t[]>(new uint8_t[kBlockSize * kBlocksPerSequentialRead]), 0, 0, 0});
        return reads.size() - 1;
    }
    size_t oldest = 0;
    for (size_t r = 1; r < reads.size(); ++r) {
        if (reads[r].lastUse < reads[oldest].lastUse) {
            oldest = r;
        }
    }
    Read& read = reads[oldest];
    for (uint64_t k = 0; k < read.blockCount; ++k) {
        blocks.erase(read.firstBlock + k);
    }
    if (lastBlock != nullptr && lastBlock->read == oldest) {
        lastBlock = nullptr;
    }
    read.blockCount = 0;
    return oldest;
}

const uint8_t* ByteSource::block(uint64_t index, size_t& available)
{
    // Most reads fall in the block the one before used.
    if (lastBlock != nullptr && index == lastBlockIndex) {
        available = lastBlock->size;
        return lastBlock->bytes;
    }
    auto found = blocks.find(index);
    if (found == blocks.end()) {
        const uint64_t start = index * kBlockSize;
        // Blocks after this one come along, while none of them is cached
        // yet, when the two blocks before are: the reading is going through
        // the file, not crossing into the next block at the end of a track.
        uint64_t count = 1;
        if (index >= 2 && blocks.count(index - 1) != 0 && blocks.count(index - 2) != 0) {
            while (count < kBlocksPerSequentialRead && (index + count) * kBlockSize < totalSize &&
                   blocks.count(index + count) == 0) {
                ++count;
            }
        }
        const auto wanted = static_cast<size_t>(std::min(count * kBlockSize, totalSize - start));
        const size_t slot = freeRead();
        uint8_t* bytes = reads[slot].bytes.get();
        int error = 0;
        const int64_t got = file.readAt(start, bytes, wanted, error);
        if (got < 0) {
            readError = error != 0 ? error : -1;
            return nullptr;
        }
        fetched += wanted;
        reads[slot].firstBlock = index;
        reads[slot].blockCount = count;
        // A file that shrank since it was opened ends where the read did.
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t from = k * kBlockSize;
            const size_t held = static_cast<uint64_t>(got) > from
                                    ? static_cast<size_t>(std::min<uint64_t>(kBlockSize, static_cast<uint64_t>(got) - from))
                                    : 0;
            blocks.emplace(index + k, Block{bytes + from, held, slot});
        }
        found = blocks.find(index);
    }
    reads[found->second.read].lastUse = ++uses;
    lastBlockIndex = index;
    lastBlock = &found->second;
    available = found->second.size;
    return found->second.bytes;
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
        size_t available = 0;
        const uint8_t* bytes = block(at / kBlockSize, available);
        if (bytes == nullptr) {
            return 0;
        }
        const size_t inBlock = static_cast<size_t>(at % kBlockSize);
        if (inBlock >= available) {
            break;
        }
        const size_t piece = std::min(wanted - copied, available - inBlock);
        std::memcpy(out + copied, bytes + inBlock, piece);
        copied += piece;
    }
    return copied;
}
