#include "LoadModule.h"

#include <cstring>

#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "platform/os.h"

namespace {

// ---- lm_configuration -----------------------------------------------------

constexpr const char* CONFIG_LINES[] = {
    "OSE_LM_IDENTITY=5A1C93E2",
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000",
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000",
    "OSE_LM_POOL_SIZE=0x8000",
    "OSE_LM_SUPERVISOR_MODE=YES",
    "OSE_LM_MAIN_NAME=5A1C93E2",
    "OSE_LM_MAIN_STACK_SIZE=0x1000",
    "OSE_LM_MAIN_PRIORITY=20",
};
const uint32_t CONFIG_MAGIC = 0x2BAD4ADA;
const uint32_t CONFIG_TEXT_AREA = 0x1000;
const size_t CONFIG_HEADER = 68;

constexpr size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr size_t ConfigTextLength() {
    size_t n = 0;
    for (const char* line : CONFIG_LINES) n += Length(line) + 1;
    return n;
}
static_assert(ConfigTextLength() == 270, "configuration text is 270 bytes");

constexpr void Put32(unsigned char* b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v >> 24);
    b[at + 1] = static_cast<unsigned char>(v >> 16);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}

constexpr LmConfigurationBlock MakeConfiguration() {
    LmConfigurationBlock c{};
    Put32(c.bytes, 0, CONFIG_MAGIC);
    Put32(c.bytes, 4, CONFIG_TEXT_AREA);
    Put32(c.bytes, 8, static_cast<uint32_t>(ConfigTextLength()));
    const char* name = "OSE load module";
    for (size_t i = 0; name[i]; ++i) c.bytes[36 + i] = static_cast<unsigned char>(name[i]);
    size_t at = CONFIG_HEADER;
    for (const char* line : CONFIG_LINES) {
        for (size_t i = 0; line[i]; ++i) c.bytes[at++] = static_cast<unsigned char>(line[i]);
        c.bytes[at++] = '\n';
    }
    return c;
}

// ---- algo_signature -------------------------------------------------------

constexpr const char* MONTHS[12][2] = {
    {"Jan", "January"}, {"Feb", "February"}, {"Mar", "March"},     {"Apr", "April"},
    {"May", "May"},     {"Jun", "June"},     {"Jul", "July"},      {"Aug", "August"},
    {"Sep", "September"}, {"Oct", "October"}, {"Nov", "November"}, {"Dec", "December"},
};

constexpr bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

constexpr bool SignatureOk(const char* s) {
    size_t n = 0;
    for (; s[n]; ++n)
        if (!IsUpperHex(s[n])) return false;
    return n == 58;
}
static_assert(SignatureOk(NAND_ALGO_SIGNATURE), "the signature is 58 upper-case hexadecimal digits");

struct Writer {
    unsigned char* b;
    size_t at;
    constexpr void Text(const char* s) {
        for (size_t i = 0; s[i]; ++i) b[at++] = static_cast<unsigned char>(s[i]);
    }
    constexpr void Char(char c) { b[at++] = static_cast<unsigned char>(c); }
};

constexpr AlgoSignatureBlock MakeSignature() {
    AlgoSignatureBlock sig{};
    const char* title = "Korvanth Corporation Algorithm";
    for (size_t i = 0; title[i]; ++i) sig.bytes[i] = static_cast<unsigned char>(title[i]);
    Writer w{sig.bytes, 40};
    w.Text("OS=OSE 4.3.1\n");
    w.Text("Compiler=Diab 4.3F\n");
    // __DATE__ is "Mmm dd yyyy" with a space-padded day.
    const char* date = __DATE__;
    const char* month = "January";
    for (const auto& m : MONTHS)
        if (m[0][0] == date[0] && m[0][1] == date[1] && m[0][2] == date[2]) month = m[1];
    w.Text("Builddate=");
    w.Text(month);
    w.Char(' ');
    w.Char(date[4] == ' ' ? '0' : date[4]);
    w.Char(date[5]);
    w.Char(' ');
    for (int i = 7; i < 11; ++i) w.Char(date[i]);
    w.Char(' ');
    w.Text(__TIME__);
    w.Char('\n');
    w.Text("Encryption=1\n");
    w.Text("Signature=");
    w.Text(NAND_ALGO_SIGNATURE);
    return sig;
}

}  // namespace

__attribute__((section(".lm_config"), used)) LmConfigurationBlock lm_configuration = MakeConfiguration();
__attribute__((section(".algo_signature"), used)) const AlgoSignatureBlock algo_signature = MakeSignature();

void LmRelocateConfiguration() {
    uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&lm_configuration));
    lm_configuration.bytes[20] = static_cast<unsigned char>(self >> 24);
    lm_configuration.bytes[21] = static_cast<unsigned char>(self >> 16);
    lm_configuration.bytes[22] = static_cast<unsigned char>(self >> 8);
    lm_configuration.bytes[23] = static_cast<unsigned char>(self);
}

namespace {

// Destroys the algorithm when one is held and answers the sender.
void ServeDestroy(os::SIGNAL** sig, VaskAlgorithm*& algorithm) {
    if (algorithm != nullptr) {
        VaskAlgorithm::AlgorithmDestruct(algorithm);
        algorithm = nullptr;
    }
    os::SIGNAL* answer = os::alloc(sizeof(LmDestructSignal), LM_DESTRUCT_SIG);
    os::send(&answer, os::sender(sig));
}

// Owners for the hand-over: the received buffer goes back to the OS, and
// the algorithm is destroyed, when a raise unwinds through the hand-over.
// Such a raise ends the module's process, so no destroy signal could reach
// the algorithm afterwards.
struct ReceivedSignal {
    os::SIGNAL* sig;
    ~ReceivedSignal() { os::free_buf(&sig); }
};
struct HandOverAlgorithm {
    VaskAlgorithm*& algorithm;
    bool armed = true;
    ~HandOverAlgorithm() {
        if (!armed || algorithm == nullptr) return;
        VaskAlgorithm* a = algorithm;
        algorithm = nullptr;
        // Already unwinding: a second raise from the destruction must not
        // escape this destructor.
        try {
            VaskAlgorithm::AlgorithmDestruct(a);
        } catch (...) {
        }
    }
};

}  // namespace

void LmAlgInit() {
    VaskAlgorithm* algorithm = AlgoCreate();
    if (algorithm == nullptr) {
        os::dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        // The hand-over wait also takes the destroy signal: a host that
        // unloads the module before handing over its interface must get its
        // answer rather than wait forever.
        static const os::SIGSELECT handover[] = {2, LM_API_SIG, LM_DESTRUCT_SIG};
        ReceivedSignal received{os::receive(handover)};
        os::SIGNAL*& sig = received.sig;
        if (sig->sig_no == LM_API_SIG) {
            os::dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
            HandOverAlgorithm owner{algorithm};
            algorithm->ProgApiPtrSet(reinterpret_cast<LmApiSignal*>(sig)->prog_api_p);
            owner.armed = false;
            os::SIGNAL* answer = os::alloc(sizeof(LmAlgSignal), LM_API_SIG);
            reinterpret_cast<LmAlgSignal*>(answer)->algorithm_p = algorithm;
            os::send(&answer, os::sender(&sig));
            os::dbgprintf("LmAlgInit():  Sent ptr to VaskAlgorithm.\n");
        } else if (sig->sig_no == LM_DESTRUCT_SIG) {
            ServeDestroy(&sig, algorithm);
        } else {
            os::dbgprintf("LmAlgInit():  Received unknown signal.\n");
        }
        os::free_buf(&sig);
    }

    static const os::SIGSELECT any[] = {0};
    for (;;) {
        os::SIGNAL* sig = os::receive(any);
        if (sig->sig_no == LM_DESTRUCT_SIG)
            ServeDestroy(&sig, algorithm);
        else
            os::dbgprintf("LmAlgInit(): Received unknown signal\n");
        os::free_buf(&sig);
    }
}

void lm_alg_main() {
    LmAlgInit();
    os::stop(os::current_process());
}
