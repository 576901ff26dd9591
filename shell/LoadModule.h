// Load-module entry, hand-over signals and the blocks the loader and the
// host read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FlashAlg.h"
#include "FlashProgAPI.h"
#include "platform/os.h"

// Hand-over: host to module {3, ProgAPI*}; answer {3, VaskAlgorithm*}.
const os::SIGSELECT LM_API_SIG = 3;
// Destroy: host to module {4}; answer {4}.
const os::SIGSELECT LM_DESTRUCT_SIG = 4;

// Signal records.  On the 32-bit target both hand-over records are 8 bytes;
// here they hold native pointers.
struct LmApiSignal {
    os::SIGSELECT sig_no;
    ProgAPI* prog_api_p;
};
struct LmAlgSignal {
    os::SIGSELECT sig_no;
    VaskAlgorithm* algorithm_p;
};
struct LmDestructSignal {
    os::SIGSELECT sig_no;
};

const size_t LM_CONFIGURATION_SIZE = 4164;
const size_t ALGO_SIGNATURE_SIZE = 1040;

// The load-module configuration block (big-endian).  Bytes 20-23 hold the
// block's own address, which the loader fills in when it relocates the
// module (LmRelocateConfiguration stands in for it).
struct LmConfigurationBlock {
    unsigned char bytes[LM_CONFIGURATION_SIZE];
};
extern LmConfigurationBlock lm_configuration;

// The algorithm signature block for the host.
struct AlgoSignatureBlock {
    unsigned char bytes[ALGO_SIGNATURE_SIZE];
};
extern const AlgoSignatureBlock algo_signature;

// What the loader does with the configuration block: store the low 32 bits
// of the block's address, big-endian, at offset 20.
void LmRelocateConfiguration();

// The main process body: LmAlgInit never returns.
void lm_alg_main();
void LmAlgInit();
