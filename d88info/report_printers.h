// The three forms of the report: plain ASCII text, one JSON document, and a
// map of the disk as one self-contained SVG document. Each is put to output
// as it is made, a piece at a time, and each holds what the model holds and
// nothing the model does not: the listing budget bounds all three alike.
#ifndef D88CUT_D88INFO_REPORT_PRINTERS_H
#define D88CUT_D88INFO_REPORT_PRINTERS_H

#include "d88info/disk_report.h"
#include "d88info/report_output.h"

void printText(const FileReport& report, ReportOutput& output);
void printJson(const FileReport& report, ReportOutput& output);
void printSvg(const FileReport& report, ReportOutput& output);

#endif
