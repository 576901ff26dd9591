// StdNand: verify with bit-error tolerance on the processor path and on the
// page state machine, and read-back.
#include <optional>

#include "stdnand_devops.h"

namespace ops = stdnand_ops;

// Chooses one of three compare paths, then checks the OTP area if there is one. The OTP check and
// the closing reset run only after a pass; a non-zero OTP result is handed on as it is.
OP_RESULT_E StdNand::Verify(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    OP_RESULT_E result;
    if (ops::ProcessorPath(*this)) {
        result = Verify_Std(info);
    } else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr) && info.src_kind == IPI_SRC_MASS_STORAGE) {
        result = PV_SB(info, AlgorithmTypes::VERIFY);
    } else {
        result = Verify_SM(info);
    }
    if (result == OP_PASS && m_otp_info_p != nullptr) {
        const int r = VerifyOTP(info);
        if (r != 0) return static_cast<OP_RESULT_E>(r);
    }
    if (result == OP_PASS && ResetDevice() != 0) result = OP_VERIFY_FAIL;
    return result;
}

// Brings one page to the point where data can be read from the port; both verify paths and Read
// use it. Returns 0, or 2 when addressing or waiting failed.
int StdNand::LoadPageForRead(UL block, UL* dieBlocks, UL page, bool noInterrupts) {
    // Block and page are packed into one number for reports: block 5, page 3 gives 0x5003. The
    // page has 12 bits, so it must stay below 4096.
    const UL address = (block << 12) | page;
    const UL options = m_dev_parms_p->OptionFlags;
    if ((options & 0x11) == 0) return BlkAddSet(0x00, true, block, dieBlocks, page, m_read_timeout, false) != 0 ? 2 : 0;
    {
        // Some devices want the address cycles and the read confirm without
        // interrupt work in between.
        std::optional<bus::ExternalInterruptGuard> guard;
        // The guard exists only when asked for, and its scope closes before BusyWait, so
        // interrupts are not held off for the length of the wait. The early return releases it
        // too.
        if (noInterrupts) guard.emplace();
        if (BlkAddSet(0x00, false, block, dieBlocks, page, m_read_timeout, false) != 0) return 2;
        ops::Command(*this, 0x30);
    }
    if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ, static_cast<int>(address), true) != 0)
        return 2;
    ops::Command(*this, 0x00);
    // Devices with option 0x10 get the confirm again after 0x00, as ScanDefault does for its mark
    // reads.
    if ((options & 0x10) != 0) ops::Command(*this, 0x30);
    ops::IdleRounds(10);
    return 0;
}

// Compares the window block by block, with the processor driving the commands. The first failing
// die ends the run.
OP_RESULT_E StdNand::Verify_Std(ImagePageInfo& info) {
    const UL first = info.beg_block;
    os::dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(first),
                  static_cast<int>(first + info.num_blocks - 1));
    const UL end = ops::WindowEnd(info, ops::SchemeVerifyBlocks(*this));
    ops::CeLow(*this);

    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = first; b < end && result == OP_PASS; ++b) {
        if (!m_flash_api_p->BlockFlagGet(1, b + m_StartBlock)) continue;
        // The host's abort is looked for once per block, so a block already started is finished
        // first.
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        ops::BlockDies t(*this, b);
        // The scheme is asked for the on-chip ECC state per block, so it is set again before the
        // block's dies are read.
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (UL d = 0; d < dies; ++d) {
            if (t.Select(*this, d) && VerifyBlock_Std(info, b, t.die) != 0) {
                result = OP_VERIFY_FAIL;
                break;
            }
        }
    }
    // The reset also runs after a failure or an abort, and its own failure replaces either result.
    if (ResetDevice() != 0) result = OP_VERIFY_FAIL;
    return result;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& info, UL block, UL* dieBlocks) {
    ops::ErrBitsForBlock(*this, block);
    // A limit below 0x0FFFFFFF means that the scheme wants a bit-error budget for the whole block,
    // which this path refuses.
    if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)) < 0x0FFFFFFF) {
        os::dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        ops::RaiseError(EXC_UNSUPPORTED, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on HXI");
    }
    // The spare area is not compared while the device's on-chip ECC rewrites it.
    const UL skip = QueryExpOnChipECCState(static_cast<int>(block)) != 0 ? m_PageSpareSize : 0;
    const bool noInterrupts = (m_dev_parms_p->DevFlags & 0x40000000) != 0;
    for (UL p = 0; p < m_PagesPerBlock; ++p) {
        ops::ImagePage page;
        if (!ops::FetchPage(*this, info, block, p, page)) continue;
        const UL words = page.words;
        const BadBlockMgr::DATA_MODE_E mode = page.mode;
        uint8_t** data = page.data;
        const bool partial = page.partial;
        int r = LoadPageForRead(block, dieBlocks, p, noInterrupts);
        // With 2112 words and a skipped spare of 64, 2048 are compared. The test keeps the
        // unsigned subtraction from wrapping when a page is shorter than the skip.
        const UL compared = words > skip ? words - skip : 0;
        if (r == 0) {
            r = mode == BadBlockMgr::DATA_MODE_COMMON ? PageVerifyGang(block, p, data[0], compared)
                                                      : PageVerifySet(block, p, ops::ConstData(data), compared);
        }
        // The socket state is set back before r is looked at, so a failing page does not leave it
        // changed.
        if (partial) SetDutsState(0xFF);
        if (r != 0) return r;
    }
    if ((m_dev_parms_p->ResetFlags & 0x10) != 0) {
        // The reset ends with the chip enable high; the next block's reads
        // need it low again.
        const int failed = ResetDie();
        ops::CeLow(*this);
        if (failed != 0) return OP_VERIFY_FAIL;
    }
    return 0;
}

// Compares the same data on the sockets at once. The hardware allows up to m_ErrBitsPerPage wrong
// bits, and the bits of mask name the DUTs that failed.
int StdNand::PageVerifyGang(UL block, UL page, const unsigned char* data, UL words) {
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    const bool wide = m_DataWidth == 16;
    NANDHardwareAPI* api = m_nand_api_p;
    UL records[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint16_t mask;
    if (m_ErrBitsPerPage == 0) {
        mask = wide ? api->DataCompareBuff16(data, words) : api->DataCompareBuff8(data, words);
    } else {
        const int limit = static_cast<int>(m_ErrBitsPerPage);
        mask = wide ? api->DataCompareBuff16(data, words, limit, records)
                    : api->DataCompareBuff8(data, words, limit, records);
        int counts[MAX_SOCKET_NUM];
        // A record carries the bit count in its top 8 bits and a byte position in the lower 24:
        // 0x03000210 means 3 bad bits, position 528.
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) counts[d] = static_cast<int>(records[d] >> 24);
        // This call logs the counts and charges them to the block's allowance; its return value is
        // not used, and pass or fail rests on mask.
        ProcessVerifyBitFail(block, page, 0, counts);
    }
    if (mask == 0) return 0;
    const unsigned char answer = MisCompare(AlgorithmTypes::VERIFY, static_cast<unsigned char>(mask & 0xFF),
                                            (block << 12) | page, m_CmpValueReg.Read());
    if (m_ErrBitsPerPage != 0) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if ((mask & (1u << d)) == 0) continue;
            Post2EvtLogF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", d,
                         static_cast<int>(records[d] >> 24), static_cast<int>(records[d] & 0xFFFFFF),
                         static_cast<int>(block), static_cast<int>(page));
        }
    }
    // An answer of 0 makes the page fail; another answer lets it pass in spite of the mismatch.
    return answer == 0 ? OP_VERIFY_FAIL : 0;
}

// Used when sockets have data of their own. It goes word by word, because each DUT needs its
// expected value written to its own register before the shared read.
int StdNand::PageVerifySet(UL block, UL page, const unsigned char* const* data, UL words) {
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    NANDHardwareAPI* api = m_nand_api_p;
    const bool wide = m_DataWidth == 16;
    const uint16_t lanes = wide ? 0xFFFF : 0x00FF;
    int counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    for (UL i = 0; i < words; ++i) {
        uint16_t expected[MAX_SOCKET_NUM];
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            // A socket without data is expected to read as erased: 0xFFFF, or 0x00FF on an 8-bit
            // device.
            expected[d] = data[d] != nullptr ? ops::Element(data[d], i, wide) : lanes;
            api->m_DUT_ADDR_REG[d].Write(expected[d]);
        }
        // Each DUT compares against its own register.
        const uint16_t mode = api->m_NAND_MODE_REG.Read();
        // Bit 0x8 is set just around this one read and the old mode is put back at once, so later
        // reads compare as before.
        api->m_NAND_MODE_REG.Write(static_cast<uint16_t>(mode | 0x8));
        const uint16_t mask = static_cast<uint16_t>(api->m_DATA_REG.Read() & 0xF);
        api->m_NAND_MODE_REG.Write(mode);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) api->m_DUT_ADDR_REG[d].Write(0);
        if (mask == 0) continue;

        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            // A DUT already over the limit is not counted further.
            if ((mask & (1u << d)) == 0 || counts[d] > static_cast<int>(m_ErrBitsPerPage)) continue;
            // Wrong bits add up over the page. With a limit of 4, a word with 2 and a later one
            // with 3 give 5, and the page fails at the second word. The lanes mask keeps the
            // unused high byte of an 8-bit device out of the count.
            counts[d] += ops::BitCount((expected[d] ^ m_DutRegs[d].Read()) & lanes);
        }
        const uint16_t failed = ProcessVerifyBitFail(block, page, 0, counts);
        if (failed == 0) continue;
        if (m_ErrBitsPerPage != 0) {
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                if ((failed & (1u << d)) == 0) continue;
                Post2EvtLogF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", d,
                             counts[d], static_cast<int>(i), static_cast<int>(block), static_cast<int>(page));
            }
        }
        if (MisCompare(AlgorithmTypes::VERIFY, static_cast<unsigned char>(failed & 0xFF), ((block << 12) | page) + i,
                       0) == 0)
            return OP_VERIFY_FAIL;
    }
    return 0;
}

// Decides which DUTs stay within the bit-error limits and returns a mask of those that do not.
// With counts given, the verdict is built from them and failMask is not used; without them the
// counts come from the state machine's register, and bits of failMask are cleared for DUTs that
// are within limits.
unsigned short StdNand::ProcessVerifyBitFail(UL block, UL page, unsigned short failMask, int counts[MAX_SOCKET_NUM]) {
    unsigned short result;
    unsigned handled = 0;
    UL found[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    if (counts != nullptr) {
        result = 0;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (counts[d] > 0) {
                handled |= 1u << d;
                found[d] = static_cast<UL>(counts[d]);
            }
        }
    } else {
        const uint32_t c = m_nand_api_p->m_SM_BITERR_REG.Read();
        if (c == 0) return failMask;
        result = failMask;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            // A DUT whose bit d + 4 is also set keeps its failure without a look at the count.
            // Example: failMask 0x03, register 0x21 and a page limit of 1 give DUT 0 one bit and
            // DUT 1 two, so 0x02 is returned if the block's allowance covers DUT 0.
            if ((failMask & (1u << d)) != 0 && (failMask & (1u << (d + 4))) == 0) {
                handled |= 1u << d;
                found[d] = (c >> (4 * d)) & 0xF;
            }
        }
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if ((handled & (1u << d)) == 0) continue;
        const int socket = 4 - d;
        const UL f = found[d];
        // Both limits must hold: the one per page and what is left for the block on this DUT.
        if (f <= m_ErrBitsPerPage && f <= m_BlkErrBitsLeft[d]) {
            result = static_cast<unsigned short>(result & ~(1u << d));
            os::dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", static_cast<int>(block),
                          static_cast<int>(page), socket, static_cast<int>(f));
        } else {
            if (counts != nullptr) result = static_cast<unsigned short>(result | (1u << d));
            Post2EvtLogF("Verify blk %d page %d - fail Skt%d (%d bit-errors)", static_cast<int>(block),
                         static_cast<int>(page), socket, static_cast<int>(f));
        }
        // The bits are charged whether the page passed or not. With 10 left, 4 bits leave 6; with
        // 3 left, 5 bits leave 0, since the unsigned value must not wrap.
        if (m_BlkErrBitsLeft[d] >= f) {
            m_BlkErrBitsLeft[d] -= f;
        } else {
            Post2EvtLogF(
                "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)",
                static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(f),
                static_cast<int>(m_BlkErrBitsLeft[d]));
            m_BlkErrBitsLeft[d] = 0;
        }
    }
    return result;
}

// Sets up the page state machine, runs the window through VerifyBlock_SM and takes the setup down
// again.
OP_RESULT_E StdNand::Verify_SM(ImagePageInfo& info) {
    const UL first = info.beg_block;
    const UL n = m_PagesPerBlock / m_VerifyStep;
    const UL end = ops::WindowEnd(info, ops::SchemeVerifyBlocks(*this));
    os::dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
    if (n != m_PagesPerBlock)
        os::dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(n));
    // An empty window counts as a pass and leaves before the device is touched.
    if (first >= end) return OP_PASS;
    // The program run does not compare the data (no interleaved verify):
    // this verify is the check of the data and always runs.

    const bool resetFailed = ResetDevice() != 0;
    const bool aborted = m_flash_api_p->SysEvtChk() != 0;
    NANDHardwareAPI* api = m_nand_api_p;
    api->m_DATA_REG.Read();
    ops::CeLow(*this);
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);

    // An abort takes precedence over a failed reset, and either one keeps the loop from starting.
    OP_RESULT_E result = aborted ? OP_ABORTED : resetFailed ? OP_VERIFY_FAIL : OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = first; b < end && result == OP_PASS; ++b) {
        if (!m_flash_api_p->BlockFlagGet(1, b)) continue;
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        ops::BlockDies t(*this, b);
        // The switch mask is lifted while the processor sets the on-chip ECC, and put back before
        // the state machine runs the block.
        api->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        api->SM_SetSwitchMask(2, 1);
        for (UL d = 0; d < dies; ++d) {
            if (t.Select(*this, d) && VerifyBlock_SM(info, b, t.die) != 0) {
                result = OP_VERIFY_FAIL;
                break;
            }
        }
    }
    api->SM_ResetSwitchMask();
    if (ResetDevice() != 0) result = OP_VERIFY_FAIL;
    return result;
}

// Prepares one page while the previous one is still being compared. Page 0 is placed in the first
// buffer and started; page 1 goes into the second buffer meanwhile, then the result of page 0 is
// collected and page 1 started.
int StdNand::VerifyBlock_SM(ImagePageInfo& info, UL block, UL* dieBlocks) {
    NANDHardwareAPI* api = m_nand_api_p;
    ops::ErrBitsForBlock(*this, block);
    const UL blockAllowance = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block));
    // Each DUT starts the block with the full allowance, which ProcessVerifyBitFail then uses up
    // page by page.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_BlkErrBitsLeft[d] = blockAllowance;
    const UL skip = QueryExpOnChipECCState(static_cast<int>(block)) != 0 ? m_PageSpareSize : 0;
    const UL n = m_PagesPerBlock / m_VerifyStep;

    // Page whose compare runs in the state machine (-1: none).  Its result
    // is collected before the next compare starts and reported at its own
    // page, whatever pages were skipped or done by the processor meanwhile.
    long running = -1;
    int result = 0;
    auto collect = [&]() {
        if (running < 0) return;
        const UL page = static_cast<UL>(running);
        // Cleared before the result is judged, so the same compare cannot be collected twice.
        running = -1;
        const uint8_t r = api->SM_VerData_GetResult();
        if (r == 0) return;
        const unsigned short m = ProcessVerifyBitFail(block, page, r, nullptr);
        if (m == 0) return;
        os::dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
        if (MisCompare(AlgorithmTypes::VERIFY, static_cast<unsigned char>(m & 0xFF), (block << 12) | page,
                       m_CmpValueReg.Read()) == 0)
            result = OP_VERIFY_FAIL;
    };

    bool second = false;
    for (UL p = 0; p < n && result == 0; ++p) {
        ops::ImagePage page;
        if (!ops::FetchPage(*this, info, block, p, page)) continue;
        const UL words = page.words;
        const BadBlockMgr::DATA_MODE_E mode = page.mode;
        uint8_t** data = page.data;
        const bool partial = page.partial;
        const UL compared = words > skip ? words - skip : 0;
        const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;

        UL set[5];
        GenerateDevAddr(dieBlocks, p, set);
        api->SM_SetNandAddr(set, second);
        // The copy goes to the buffer that the running compare does not use, which is why it can
        // come before collect().
        if (common) api->CopyData2BRAM(data[0], second, words * ops::BytesPerWord(*this));
        collect();
        if (common) {
            // Started also after a failure the host did not let pass: the
            // page is prepared already.
            api->SM_DataCompareBuff8(compared, second, true);
            running = static_cast<long>(p);
        } else if (result == 0) {
            // A page with data per socket is compared by the processor. The earlier compare has
            // been collected by now, so the switch mask can be lifted for the read and set again
            // afterwards.
            api->SM_ResetSwitchMask();
            result = LoadPageForRead(block, dieBlocks, p, false);
            if (result == 0) result = PageVerifySet(block, p, ops::ConstData(data), compared);
            api->SM_SetSwitchMask(2, 1);
        }
        second = !second;
        if (partial) SetDutsState(0xFF);
    }
    // The last compare started in the loop has no following page to collect it, so it is fetched
    // here.
    if (result == 0) collect();
    return result;
}

// ---------------------------------------------------------------------------
// Read

void StdNand::GetDutsValue(unsigned short values[MAX_SOCKET_NUM]) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // The registers are looked up on first use and kept for later calls.
        if (!m_DutRegs[d].valid()) m_DutRegs[d] = bus::Reg16(m_flash_api_p->HWRegAddrGet(13 + d));
        values[d] = m_DutRegs[d].Read();
    }
}

// Reads the window into buffers that the scheme provides. Access mode 1 is set before commands go
// out and mode 2 before data is read through the single-socket port.
OP_RESULT_E StdNand::Read(ImagePageInfo& info) {
    const UL first = info.beg_block;
    const UL end = ops::WindowEnd(info, m_bb_mgr_p->NumBlocksReadGet());
    os::dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
    m_bReadChangedBBInfo = true;
    SwitchToDie(0, nullptr);
    ops::CeLow(*this);

    const bool wide = m_DataWidth == 16;
    const bus::Reg16 port = m_nand_api_p->m_SingleSktBase;
    OP_RESULT_E result = OP_PASS;
    const UL dies = ops::DieCount(*this);
    for (UL b = first; b < end && result == OP_PASS; ++b) {
        if (m_flash_api_p->SysEvtChk() != 0) {
            result = OP_ABORTED;
            break;
        }
        ops::BlockDies t(*this, b);
        for (UL d = 0; d < dies && result == OP_PASS; ++d) {
            if (!t.Select(*this, d)) continue;
            for (UL p = 0; p < m_PagesPerBlock; ++p) {
                const UL words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
                uint8_t* buffer = nullptr;
                m_bb_mgr_p->PageDataGetRead(b, p, buffer, info);
                // A page for which the scheme gives no buffer is skipped without a device access.
                if (buffer == nullptr) continue;
                m_flash_api_p->SktAccessModeSet(1);
                if (LoadPageForRead(b, t.die, p, false) != 0) {
                    // The break leaves the page loop only; the result tested by the die and block
                    // loops ends those.
                    result = OP_DEVICE_FAIL;
                    break;
                }
                m_flash_api_p->SktAccessModeSet(2);
                if (wide) {
                    for (UL i = 0; i < words; ++i) {
                        const uint16_t v = port.Read();
                        // The high byte is stored first, whatever the host's byte order: 0x1234
                        // becomes 0x12, 0x34.
                        buffer[2 * i] = static_cast<uint8_t>(v >> 8);
                        buffer[2 * i + 1] = static_cast<uint8_t>(v);
                    }
                } else {
                    for (UL i = 0; i < words; ++i) buffer[i] = static_cast<uint8_t>(port.Read());
                }
            }
        }
    }
    if (result == OP_PASS && m_otp_info_p != nullptr) result = static_cast<OP_RESULT_E>(ReadOTP(info));
    // The reset needs command mode, also when the loop ended in data mode; mode 2 is restored
    // after it.
    m_flash_api_p->SktAccessModeSet(1);
    if (ResetDevice() != 0) result = OP_DEVICE_FAIL;
    m_flash_api_p->SktAccessModeSet(2);
    // The scheme is told about new image data only if the pages, the OTP area and the closing
    // reset all succeeded.
    if (result == OP_PASS) m_bb_mgr_p->NewImageDataNotify();
    return result;
}
