/*
 * Runs processes as threads with mailboxes in one shared kernel table and passes signal buffers
 * between them by pointer. One mutex guards the table, the queues and the live buffer count; it is
 * not recursive, so helpers ending in Locked expect it to be held already. A sent buffer waits in
 * the receiver's queue and belongs to the receiver once receive returns it. Stopping sets a flag
 * that receive checks, and the end of a body delivers the signals attached to that process.
 */
#include "platform/os.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace os {
namespace {

// A signal buffer as stored: the sender travels with the buffer, ahead of
// what the caller sees.
struct BufferHeader {
    PROCESS sender;
    OSBUFSIZE size;
    alignas(std::max_align_t) SIGNAL sig;
};

BufferHeader* HeaderOf(SIGNAL* sig) {
    return reinterpret_cast<BufferHeader*>(reinterpret_cast<char*>(sig) - offsetof(BufferHeader, sig));
}

struct Process {
    PROCESS pid = 0;
    std::string name;
    std::deque<SIGNAL*> queue;
    std::condition_variable cv;
    // Set by stop and kill_process as a request and by ProcessEnded as a fact; from then on, sends
    // to the process are dropped.
    bool stopped = false;
    // Differs from stopped in that the body has finished, so attach must deliver at once instead
    // of waiting for ProcessEnded.
    bool ended = false;
    std::exception_ptr failure;
    // Signals to send when the process ends, with their receivers.
    std::vector<std::pair<SIGNAL*, PROCESS>> attached;
    std::thread thread;
};

struct Kernel {
    std::mutex mutex;
    std::map<PROCESS, std::shared_ptr<Process>> processes;
    // Numbering starts above zero because t_self uses 0 to mean that the thread has no process
    // yet.
    PROCESS next_pid = 0x10001;
    size_t live_buffers = 0;
};

Kernel& K() {
    static Kernel* k = new Kernel;  // lives for the whole program
    return *k;
}

thread_local PROCESS t_self = 0;

// Needs the kernel mutex held. An adopted process has no thread object of its own, so kill_process
// skips the join for it.
std::shared_ptr<Process> SelfLocked(Kernel& k) {
    if (t_self == 0) {
        auto p = std::make_shared<Process>();
        p->pid = k.next_pid++;
        p->name = "adopted";
        k.processes[p->pid] = p;
        t_self = p->pid;
    }
    return k.processes[t_self];
}

bool Selected(const SIGSELECT* sel, SIGSELECT no) {
    if (sel == nullptr || sel[0] == 0) return true;
    for (SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == no) return true;
    return false;
}

SIGNAL* ReceiveImpl(const SIGSELECT* sigsel, bool timed, uint32_t timeout_ms) {
    Kernel& k = K();
    std::unique_lock<std::mutex> lock(k.mutex);
    auto self = SelfLocked(k);
    // Fixed once before the loop, so a wake-up for an unselected signal does not extend the wait:
    // with 100 ms, one at 60 ms leaves 40.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Comes before the queue search, so a stopped process gets no further signals even if some
        // are queued.
        if (self->stopped) throw ProcessStopped{};
        // Searches oldest first and leaves unselected signals in place, so a later receive with
        // another list can still take them in order.
        auto it = std::find_if(self->queue.begin(), self->queue.end(),
                               [&](SIGNAL* s) { return Selected(sigsel, s->sig_no); });
        if (it != self->queue.end()) {
            SIGNAL* s = *it;
            self->queue.erase(it);
            return s;
        }
        if (timed) {
            if (self->cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                if (self->stopped) throw ProcessStopped{};
                return nullptr;
            }
        } else {
            self->cv.wait(lock);
        }
    }
}

std::mutex g_debug_mutex;
DebugSink& Sink() {
    static DebugSink* sink = new DebugSink([](const char* t, size_t n) { std::fwrite(t, 1, n, stderr); });
    return *sink;
}

std::mutex g_clock_mutex;
std::function<uint32_t()>& ClockSource() {
    static std::function<uint32_t()>* src = new std::function<uint32_t()>();
    return *src;
}

// Queues a buffer at a process, or drops it when the process is gone
// (the kernel mutex is held).
void DeliverLocked(Kernel& k, SIGNAL* sig, PROCESS to) {
    auto it = k.processes.find(to);
    if (it == k.processes.end() || it->second->stopped) {
        ::operator delete(HeaderOf(sig));
        --k.live_buffers;
    } else {
        it->second->queue.push_back(sig);
        it->second->cv.notify_all();
    }
}

// The body of process `pid` has ended, with `failure` when it threw.
void ProcessEnded(PROCESS pid, std::exception_ptr failure) {
    Kernel& k = K();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto it = k.processes.find(pid);
    if (it == k.processes.end()) return;
    auto p = it->second;
    p->ended = true;
    p->stopped = true;  // signals to it are lost from now on
    p->failure = failure;
    auto attached = std::move(p->attached);
    p->attached.clear();
    for (auto& a : attached) DeliverLocked(k, a.first, a.second);
}

}  // namespace

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) {
    size_t payload = std::max<size_t>(size, sizeof(SIGNAL));
    void* raw = ::operator new(offsetof(BufferHeader, sig) + payload);
    auto* h = static_cast<BufferHeader*>(raw);
    // current_process takes the kernel mutex itself, so it must run before the lock further down.
    h->sender = current_process();
    h->size = static_cast<OSBUFSIZE>(payload);
    h->sig.sig_no = signo;
    std::lock_guard<std::mutex> lock(K().mutex);
    ++K().live_buffers;
    return &h->sig;
}

void free_buf(SIGNAL** sig) {
    if (sig == nullptr || *sig == nullptr) return;
    ::operator delete(HeaderOf(*sig));
    *sig = nullptr;
    std::lock_guard<std::mutex> lock(K().mutex);
    --K().live_buffers;
}

void send(SIGNAL** sig, PROCESS to) {
    if (sig == nullptr || *sig == nullptr) return;
    Kernel& k = K();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto self = SelfLocked(k);
    HeaderOf(*sig)->sender = self->pid;
    auto it = k.processes.find(to);
    if (it == k.processes.end() || it->second->stopped) {
        // A signal to a process that is gone is lost, as on the target.
        ::operator delete(HeaderOf(*sig));
        --k.live_buffers;
    } else {
        it->second->queue.push_back(*sig);
        it->second->cv.notify_all();
    }
    *sig = nullptr;
}

SIGNAL* receive(const SIGSELECT* sigsel) { return ReceiveImpl(sigsel, false, 0); }

SIGNAL* receive_w_tmo(uint32_t timeout_ms, const SIGSELECT* sigsel) {
    return ReceiveImpl(sigsel, true, timeout_ms);
}

PROCESS sender(SIGNAL** sig) { return (sig && *sig) ? HeaderOf(*sig)->sender : 0; }

PROCESS current_process() {
    Kernel& k = K();
    std::lock_guard<std::mutex> lock(k.mutex);
    return SelfLocked(k)->pid;
}

void stop(PROCESS pid) {
    Kernel& k = K();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        auto it = k.processes.find(pid);
        if (it == k.processes.end()) return;
        it->second->stopped = true;
        it->second->cv.notify_all();
    }
    // For another process the flag takes effect only when it next reaches receive; the caller's
    // own thread unwinds here.
    if (pid == t_self) throw ProcessStopped{};
}

void delay(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

PROCESS create_process(const std::string& name, std::function<void()> body) {
    Kernel& k = K();
    // Held until the thread object is stored, so even a body that ends immediately waits in
    // ProcessEnded until p->thread is set.
    std::lock_guard<std::mutex> lock(k.mutex);
    auto p = std::make_shared<Process>();
    p->pid = k.next_pid++;
    p->name = name;
    k.processes[p->pid] = p;
    PROCESS pid = p->pid;
    p->thread = std::thread([pid, body = std::move(body)]() {
        // Set before the body runs, so SelfLocked finds the registered process instead of adopting
        // a second one.
        t_self = pid;
        std::exception_ptr failure;
        try {
            body();
        } catch (const ProcessStopped&) {
        } catch (...) {
            // Ends this process alone, as the OS ends a process that fails.
            failure = std::current_exception();
        }
        ProcessEnded(pid, failure);
    });
    return pid;
}

void kill_process(PROCESS pid) {
    std::shared_ptr<Process> p;
    {
        Kernel& k = K();
        std::lock_guard<std::mutex> lock(k.mutex);
        auto it = k.processes.find(pid);
        if (it == k.processes.end()) return;
        p = it->second;
        // Freed before the join; otherwise ProcessEnded would send them as the thread finishes.
        for (auto& a : p->attached) {
            ::operator delete(HeaderOf(a.first));
            --k.live_buffers;
        }
        p->attached.clear();
        p->stopped = true;
        p->cv.notify_all();
    }
    // Joined without the mutex, because the ending thread needs it in ProcessEnded. A thread
    // cannot join itself, hence the id check.
    if (p->thread.joinable() && p->thread.get_id() != std::this_thread::get_id()) p->thread.join();
    Kernel& k = K();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (SIGNAL* s : p->queue) {
        ::operator delete(HeaderOf(s));
        --k.live_buffers;
    }
    p->queue.clear();
    k.processes.erase(pid);
}

void attach(SIGNAL** sig, PROCESS pid) {
    if (sig == nullptr || *sig == nullptr) return;
    Kernel& k = K();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto self = SelfLocked(k);
    // Makes sender name the watched process, not the one that attached, when the signal arrives.
    HeaderOf(*sig)->sender = pid;
    auto it = k.processes.find(pid);
    // Tests ended rather than stopped: a process asked to stop but still running will deliver the
    // signal from ProcessEnded.
    if (it == k.processes.end() || it->second->ended)
        DeliverLocked(k, *sig, self->pid);
    else
        it->second->attached.emplace_back(*sig, self->pid);
    *sig = nullptr;
}

std::exception_ptr process_failure(PROCESS pid) {
    Kernel& k = K();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto it = k.processes.find(pid);
    return it == k.processes.end() ? nullptr : it->second->failure;
}

size_t signal_buffers_live() {
    std::lock_guard<std::mutex> lock(K().mutex);
    return K().live_buffers;
}

uint32_t clock_us() {
    {
        std::lock_guard<std::mutex> lock(g_clock_mutex);
        // The source runs with the clock mutex held, so it must not call clock_us or
        // set_clock_source.
        if (ClockSource()) return ClockSource()();
    }
    using namespace std::chrono;
    // Keeps the low 32 bits, so the value wraps about every 71.6 minutes (2^32 microseconds).
    return static_cast<uint32_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void set_clock_source(std::function<uint32_t()> source) {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    ClockSource() = std::move(source);
}

void dbgwrite(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    // The sink runs under the debug mutex, which keeps pieces in order but means it must not print
    // through this layer or replace the sink.
    if (Sink()) Sink()(text, length);
}

int vdbgprintf(const char* format, va_list args) {
    char small[512];
    va_list copy;
    // Formatting consumes a va_list, so the first pass uses a copy and leaves args intact for the
    // second.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return n;
    // n excludes the terminator: 511 characters still fit, while 512 would be cut and take a
    // 513-byte buffer instead.
    if (static_cast<size_t>(n) < sizeof small) {
        dbgwrite(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, args);
        dbgwrite(big.data(), static_cast<size_t>(n));
    }
    return n;
}

int dbgprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vdbgprintf(format, args);
    va_end(args);
    return n;
}

DebugSink set_debug_sink(DebugSink sink) {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    DebugSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

}  // namespace os
