// Exit statuses of nandjob and the error that carries one up to main.
//
// The statuses follow the sysexits convention for input problems, so a
// script can tell a wrong command line from a bad image from a device that
// failed.
#pragma once

#include <stdexcept>
#include <string>

namespace nandjob {

enum ExitStatus : int {
    kExitPass = 0,          // every operation passed on every socket that took part
    kExitDeviceFail = 1,    // an operation failed on at least one socket
    kExitModuleError = 2,   // the module raised an error or did not answer a signal
    kExitUsage = 64,        // wrong command line or setting
    kExitBadInput = 65,     // an input file's content is unusable (also: an image the scheme cannot place)
    kExitNoInput = 66,      // an input file cannot be read
    kExitInternal = 70,     // a fault of the runner itself
    kExitCantCreate = 73,   // an output file cannot be written
    kExitInterrupted = 130, // stopped by an interrupt (128 + SIGINT)
};

// What the runner raises for a problem the user has to fix; main prints the
// message on standard error and exits with the status.
class JobError : public std::runtime_error {
public:
    JobError(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

}  // namespace nandjob
