// Stand-in for the real-time OS services the module uses: processes that
// exchange signal buffers, a millisecond delay, a free-running microsecond
// clock and the debug output.
//
// Processes are threads.  Each has a mailbox; a signal buffer's first word is
// its signal number.  A thread that was not started here becomes a process
// the first time it uses a service (the simulated host's own thread, say).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace os {

using PROCESS = uint32_t;
using SIGSELECT = uint32_t;
using OSBUFSIZE = uint32_t;

// Header of every signal buffer; the rest of the buffer follows it.
struct SIGNAL {
    SIGSELECT sig_no;
};

// Allocates a signal buffer of `size` bytes (at least the header) whose
// first word is `signo`.
SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
// Releases a buffer and clears the caller's pointer.
void free_buf(SIGNAL** sig);
// Queues the buffer at `to` and clears the caller's pointer.
void send(SIGNAL** sig, PROCESS to);
// Waits for the first queued signal whose number is in the select list
// {count, numbers...}; {0} takes any signal.
SIGNAL* receive(const SIGSELECT* sigsel);
// As receive, but gives up after `timeout_ms` and returns nullptr.
SIGNAL* receive_w_tmo(uint32_t timeout_ms, const SIGSELECT* sigsel);
PROCESS sender(SIGNAL** sig);
PROCESS current_process();
// Stops a process: a stopped process that waits in receive is ended (its
// thread unwinds with ProcessStopped).  Stopping oneself ends at once.
void stop(PROCESS pid);
void delay(uint32_t ms);

// Thrown inside a process's thread when it is stopped.
struct ProcessStopped {};

// Starts a process running `body` on its own thread.  A body that ends with
// an exception other than ProcessStopped (an error raised with nothing in
// the process to catch it) ends that process only: the exception is kept for
// process_failure and the processes attached to it are told.
PROCESS create_process(const std::string& name, std::function<void()> body);
// Stops a process and waits for its thread to end.  Attachments to it are
// dropped, not sent: the process is unloaded, it did not fail.
void kill_process(PROCESS pid);
// Sends *sig to the calling process when `pid` ends (its body returns, throws
// or is stopped), at once when there is no such process or it has ended.
// Clears the caller's pointer.
void attach(SIGNAL** sig, PROCESS pid);
// The exception that ended the process's body; null while it runs, when it
// ended otherwise, or when there is no such process.
std::exception_ptr process_failure(PROCESS pid);
// Buffers not yet freed (signal buffers in flight or held).
size_t signal_buffers_live();

// Free-running 32-bit microsecond clock; it wraps.
uint32_t clock_us();
// Replaces the clock source (tests); nullptr restores the real clock.
void set_clock_source(std::function<uint32_t()> source);

// Debug output.  The sink receives every piece of text in order.
int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vdbgprintf(const char* format, va_list args);
void dbgwrite(const char* text, size_t length);
using DebugSink = std::function<void(const char* text, size_t length)>;
// Installs a sink; returns the previous one.  A null sink discards output.
DebugSink set_debug_sink(DebugSink sink);

}  // namespace os
