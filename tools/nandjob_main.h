// The whole nandjob command as a function, for main and for the tests.
#pragma once

#include <cstdint>
#include <ostream>

namespace nandjob {

// Runs the command: the summary and, unless it goes to a file, the event
// log on `out`; progress, debug output and errors on `err` (progress is
// rewritten in place when `err` is a terminal).  Returns the exit status.
int NandJobMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                bool err_is_terminal = false);
// The same on the same part with `device_blocks` blocks (0, or not fewer
// than the part's: its own), for tests of whole-device jobs that need not
// take millions of bus cycles: the image is laid out for that geometry, and
// the devices are of the image's geometry.
int NandJobMainOn(uint32_t device_blocks, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                  bool err_is_terminal = false);

}  // namespace nandjob
