// d88info's three reports as whole strings, for tests and fuzz targets that
// look at a report as a whole (the tool itself streams them), and the bound
// every one of them keeps on any input.
#ifndef D88CUT_TESTSUPPORT_REPORT_STRINGS_H
#define D88CUT_TESTSUPPORT_REPORT_STRINGS_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "d88info/report_printers.h"

inline std::string reportText(const FileReport& report)
{
    ReportOutput output;
    printText(report, output);
    return std::move(output.text());
}

inline std::string reportJson(const FileReport& report)
{
    ReportOutput output;
    printJson(report, output);
    return std::move(output.text());
}

inline std::string reportSvg(const FileReport& report)
{
    ReportOutput output;
    printSvg(report, output);
    return std::move(output.text());
}

// The most bytes any form of the report of an input of inputSize bytes may
// take: the larger of 2 MB and 64 bytes an input byte, and under 32 MB.
inline size_t reportSizeBound(size_t inputSize)
{
    constexpr size_t kMegabyte = 1000 * 1000;
    return std::min<size_t>(32 * kMegabyte - 1, std::max<size_t>(2 * kMegabyte, 64 * inputSize));
}

#endif
