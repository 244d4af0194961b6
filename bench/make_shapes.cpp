// Writes the benchmark's input files into a directory.
#include <cstdio>
#include <string>

#include "testsupport/bench_shapes.h"

int main(int argc, char* argv[])
{
    // Exactly one argument, the directory, is taken; any other count prints the usage and exits
    // with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s DIRECTORY\n", argc > 0 ? argv[0] : "make_shapes");
        return 2;
    }
    // The slash is added once here, so each shape's file name can be joined straight onto the
    // directory.
    const std::string dir = std::string(argv[1]) + "/";
    // Both loops stop at the first file that cannot be written and exit with status 1.
    for (const MemoryShape& shape : memoryShapes()) {
        if (!writeBytes(dir + shape.fileName, shape.build())) {
            std::fprintf(stderr, "make_shapes: cannot write %s%s\n", dir.c_str(), shape.fileName);
            return 1;
        }
    }
    for (const SparseShape& shape : sparseShapes()) {
        if (!shape.write(dir + shape.fileName)) {
            std::fprintf(stderr, "make_shapes: cannot write %s%s\n", dir.c_str(), shape.fileName);
            return 1;
        }
    }
    return 0;
}
