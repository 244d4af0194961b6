// The benchmark's input shapes, shared by the program that writes them and
// by the tests that hold the reader to the plain rules on each. Building a
// shape reads nothing; the sparse ones are written straight into a file.
#ifndef D88CUT_TESTSUPPORT_BENCH_SHAPES_H
#define D88CUT_TESTSUPPORT_BENCH_SHAPES_H

#include <string>
#include <vector>

#include "testsupport/d88_fixture.h"

// A shape that is built in memory, under the file name the benchmark gives it.
struct MemoryShape {
    const char* fileName;
    Bytes (*build)();
};

// A shape of gigabytes that is mostly holes: written as a sparse file, false
// when it cannot be.
struct SparseShape {
    const char* fileName;
    bool (*write)(const std::string& path);
};

// In the order the benchmark numbers them, the sparse ones among them.
const std::vector<MemoryShape>& memoryShapes();
const std::vector<SparseShape>& sparseShapes();

#endif
