// The whole nandjob command as a function, for main and for the tests.
#pragma once

#include <ostream>

namespace nandjob {

// Runs the command: the summary and, unless it goes to a file, the event
// log on `out`; progress, debug output and errors on `err` (progress is
// rewritten in place when `err` is a terminal).  Returns the exit status.
int NandJobMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                bool err_is_terminal = false);

}  // namespace nandjob
