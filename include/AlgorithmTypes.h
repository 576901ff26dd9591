// Types shared by the host interface and every algorithm.
#pragma once

#include <cstdint>

typedef uint32_t UL;

#define MAX_SOCKET_NUM 4

class AlgorithmTypes {
public:
    // Algorithm family.  The families 3, 4, 6, 8 and 9 belong to other
    // algorithm modules; AlgorithmDestruct knows how to destroy them.
    enum ALGO_TYPE_E : uint32_t {
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_FLASH64 = 5,
        ALGO_TYPE_ALIGNED_BUF = 0x80000000u,  // object lives in an aligned buffer
    };

    // Device operation named in failure reports and busy waits.
    enum DEV_OP_E {
        ID_CHECK = 0,
        BLANK_CHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BB_MARK = 7,
        NO_OP = 23,
    };

    enum ALG_SUPPORT_QUERY_E {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_SUPER_BOOST = 2,
    };

    // Oscillator frequency codes of the programmer's clock output.
    enum OSC_FREQ_E {
        OSC_FREQ_OFF = 0,
        OSC_FREQ_1MHZ = 1,
        OSC_FREQ_4MHZ = 2,
        OSC_FREQ_8MHZ = 3,
        OSC_FREQ_16MHZ = 4,
        OSC_FREQ_24MHZ = 5,
        OSC_FREQ_32MHZ = 6,
        OSC_FREQ_48MHZ = 7,
    };
};

enum PROG_API_TYPE_E {
    PROG_API_FLASH = 2,
};

// Result of an algorithm operation returned to the host.
enum OP_RESULT_E {
    OP_PASS = 0,
    OP_ABORTED = 1,
    OP_NOT_SUPPORTED = 2,
    OP_BLANK_FAIL = 3,
    OP_PROGRAM_FAIL = 6,
    OP_ERASE_FAIL = 10,
    OP_VERIFY_FAIL = 11,
    OP_DEVICE_FAIL = 12,
};

// Error numbers passed to FlashProgAPI::ExceptionThrow.
enum EXC_CODE_E {
    EXC_ALIGNED_BUF = 31,
    EXC_ASSERT = 32,
    EXC_NOT_IMPLEMENTED = 33,
    EXC_BOARD_TYPE = 37,
    EXC_BAD_PARAM = 39,
    EXC_OUT_OF_RANGE = 40,
    EXC_IMAGE_TOO_LARGE = 41,
    EXC_WORKSPACE = 545,
    EXC_UNSUPPORTED = 552,
    EXC_GENERAL = 553,
    EXC_STREAM_SEEK = 689,
};

// Host state codes the module reads.
enum CUR_OP_CODE_E {
    CUR_OP_PROGRAM = 3,
    CUR_OP_PROGRAM_VERIFY = 10,
    CUR_OP_READ_VERIFY = 13,
};

enum JOB_TYPE_E {
    JOB_TYPE_PROGRAM = 1,
};

// The programmer's pin-driver numbers and levels.
enum PIN_NAME_E : uint32_t {
    PIN_NONE = 0,
};
inline PIN_NAME_E PinName(uint32_t n) { return static_cast<PIN_NAME_E>(n); }

enum PIN_LEVEL_E {
    PIN_LOW = 0,
    PIN_HIGH = 1,
};

// Host socket values (socket numbers 1-4; 0 = none).
enum SOCKET_E {
    SOCKET_NONE = 0,
    SOCKET_1 = 1,
    SOCKET_2 = 2,
    SOCKET_3 = 3,
    SOCKET_4 = 4,
};

// Socket states handed to FlashProgAPI::SocketStateSet.
enum SOCKET_STATE_E {
    SOCKET_STATE_ACTIVE = 1,
    SOCKET_STATE_DISABLED = 4,
};
