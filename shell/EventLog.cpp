// Error raising and event-log output of the facade.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "LM_Phapi.h"
#include "platform/os.h"

namespace {
const size_t EVTLOG_LINE_MAX = 85;
const size_t HX_BUFFER_SIZE = 1000;
char g_hx_buffer[HX_BUFFER_SIZE];

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

void WriteLine(const char* text) {
    LM_Phapi::InitIfNeeded();
    if (LM_Phapi::m_flashapi_p) LM_Phapi::m_flashapi_p->EvtLogWrite(text);
}
}  // namespace

void ExcErrorMsg(unsigned code, unsigned short line, const char* file, const char* message) {
    LM_Phapi::InitIfNeeded();
    if (LM_Phapi::m_flashapi_p == nullptr) {
        // No host to raise through: report on the debug output like the
        // facade does.
        LM_Phapi::ExceptionThrow(code, line, file, message);
        return;
    }
    LM_Phapi::m_flashapi_p->ExceptionThrow(code, line, file, message);
}

void Post2EvtLog(const char* text) {
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);

    char* p = copy.get();
    char* end = p + length;
    for (;;) {
        // The piece ends at the first line end of either kind: cutting at the
        // first line feed alone would leave the carriage return of a CRLF
        // pair (or a lone one before the line feed) in the line.
        char* line_end = p;
        while (line_end < end && !IsLineEnd(*line_end)) ++line_end;
        if (line_end == end) line_end = nullptr;
        char* next = nullptr;
        if (line_end != nullptr) {
            next = line_end;
            while (next < end && IsLineEnd(*next)) *next++ = '\0';
        }
        // The piece at p ends at the first terminator.
        size_t piece = std::strlen(p);
        char* q = p;
        while (piece > EVTLOG_LINE_MAX) {
            char saved = q[EVTLOG_LINE_MAX];
            q[EVTLOG_LINE_MAX] = '\0';
            WriteLine(q);
            q[EVTLOG_LINE_MAX] = saved;
            q += EVTLOG_LINE_MAX;
            piece -= EVTLOG_LINE_MAX;
        }
        if (piece > 0) WriteLine(q);
        if (next == nullptr) break;
        p = next;
    }
}

void Post2EvtLogF(const char* format, ...) {
    char text[HX_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Post2EvtLog(text);
}

int hx_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(g_hx_buffer, HX_BUFFER_SIZE, format, args);
    va_end(args);
    if (n < 0) return n;
    size_t length = static_cast<size_t>(n) < HX_BUFFER_SIZE ? static_cast<size_t>(n) : HX_BUFFER_SIZE - 1;
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugToEvtLog)
        Post2EvtLog(g_hx_buffer);
    else
        os::dbgwrite(g_hx_buffer, length);
    return static_cast<int>(length);
}
