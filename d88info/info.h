// The d88info command as a whole, for its thin main and for nothing else.
#ifndef D88CUT_D88INFO_INFO_H
#define D88CUT_D88INFO_INFO_H

#include "cli/console.h"

// [--json | --svg] FILE, as the command line gave them; text reaches each
// stream in the form given (plain ASCII by default). Returns the exit status.
int runD88Info(int argc, char* argv[], const MessageForms& forms = MessageForms());

#endif
