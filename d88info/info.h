// The d88info command as a whole, for its thin main and for nothing else.
#ifndef D88CUT_D88INFO_INFO_H
#define D88CUT_D88INFO_INFO_H

// [--json | --svg] FILE, as the command line gave them. Returns the exit status.
int runD88Info(int argc, char* argv[]);

#endif
