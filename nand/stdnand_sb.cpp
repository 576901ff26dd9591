// StdNand: Super-Boost program and verify.  Image pages stream from the
// host's mass storage into the FPGA page RAM and the page state machine
// programs or compares them there; the processor sends addresses, keeps the
// loader one page ahead and collects results.
#include <cstring>

#include "stdnand_devops.h"

namespace ops = stdnand_ops;

namespace {
const int MS_SECTOR = 512;

// An empty range counts as blank, since the loop then finds nothing to object to.
bool BlankBytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}
}  // namespace

// Puts the image stream at the wanted position and sets up the three counters PV_SB runs on.
// Levels and read address are byte counts in page RAM terms. Raises if the stream query does not
// report status 1 or if the seek is refused; otherwise returns 1.
int StdNand::SB_Seek(uint64_t position, int& fillLevel, int& requiredLevel, int&, UL& readAddress) {
    NANDHardwareAPI* api = m_nand_api_p;
    api->SD_MassStorageWaitDone();
    uint64_t status = 0, current = 0, aux = 0;
    m_flash_api_p->ImageStreamCtrl(IMAGE_STREAM_QUERY, &status, &current, &aux);
    if (status != 1) ops::RaiseError(EXC_UNSUPPORTED, __LINE__, nullptr);
    // A stream already standing at the position is left alone, so a run that continues where the
    // stream is costs no seek.
    if (current != position) {
        os::dbgprintf("StdNand::PV_SB: runnning Seek\n");
        status = 1;
        uint64_t wanted = position;
        aux = 0;
        if (m_flash_api_p->ImageStreamCtrl(IMAGE_STREAM_SEEK, &status, &wanted, &aux) == 0)
            ops::RaiseError(EXC_STREAM_SEEK, __LINE__, nullptr);
    }
    // The counters start with 0x2000 bytes taken as loaded and nothing required. When buffer 1 is
    // current, all three move up by 0x2000, giving 0x4000, 0x2000 and 0x2000: the lead stays the
    // same and reading begins in the upper buffer.
    fillLevel = 0x2000;
    requiredLevel = 0;
    readAddress = 0;
    if (api->SB_MassStorageGetCurrentBRAMBuffer() == 1) {
        fillLevel += 0x2000;
        requiredLevel += 0x2000;
        readAddress += 0x2000;
    }
    api->SD_MassStorageWaitDone();
    api->SB_MassStorageSetAddrWrapMode(1);
    // The next load has to land right behind the bytes already counted in fillLevel, so the load
    // address must be set from it after the buffer adjustment above.
    api->SB_MassStorageSetBRAMAddr(static_cast<UL>(fillLevel));
    return 1;
}

// Builds a one-page window over a buffer filled with 0xDE, so that a scheme's page lookup can be
// tried without touching the image. The buffer belongs to the window until
// DestroyPseudoImagePageInfo frees it.
int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int block, int page) {
    uint8_t* buffer = static_cast<uint8_t*>(m_flash_api_p->MemAlloc(m_PageBytes));
    if (buffer == nullptr) ops::RaiseError(EXC_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
    std::memset(buffer, 0xDE, m_PageBytes);
    // Widened to 64 bits before multiplying, as byte offsets of large devices exceed 32 bits. With
    // 64 pages of 2112 bytes, block 2 page 3 gives (128 + 3) * 2112 = 276672.
    const uint64_t offset =
        (static_cast<uint64_t>(block) * m_PagesPerBlock + static_cast<uint64_t>(page)) * m_PageBytes;
    pseudo.beg_data_p = buffer;
    // The end pointer is inclusive: it addresses the last byte of the page, not the one behind it.
    pseudo.end_data_p = buffer + m_PageBytes - 1;
    pseudo.ImageOffsetSet(offset);
    pseudo.stream_pos = offset;
    pseudo.beg_block = static_cast<uint32_t>(block);
    pseudo.num_blocks = 1;
    pseudo.src_kind = IPI_SRC_BUFFER;
    pseudo.host_14 = 0;
    pseudo.host_15 = 1;
    pseudo.host_16 = 1;
    pseudo.host_18 = 1;
    pseudo.host_1a = 0;
    os::dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<unsigned>(offset));
    return 1;
}

// Frees the probe buffer and judges what the scheme did to it. Eight or more 0xDE bytes left at
// either end raise; seven at each end still pass, and the middle is not examined. A page left
// wholly untouched therefore raises. A window without a buffer is ignored.
void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& pseudo) {
    uint8_t* buffer = pseudo.beg_data_p;
    if (buffer == nullptr) return;
    const UL n = m_PageBytes;
    UL head = 0, tail = 0;
    while (head < n && buffer[head] == 0xDE) ++head;
    while (tail < n && buffer[n - 1 - tail] == 0xDE) ++tail;
    // The buffer goes back to the host before a raise leaves this scope.
    m_flash_api_p->MemFree(buffer);
    // Cleared before the raise below, so that the owner object in PV_SB, which frees a non-null
    // pointer, does not free the buffer a second time.
    pseudo.beg_data_p = nullptr;
    pseudo.end_data_p = nullptr;
    if (head >= 8 || tail >= 8) ops::RaiseError(EXC_UNSUPPORTED, __LINE__, "SB not compatible with this BBM\n");
}

// Runs one program or verify pass over the window. Each page is started in the state machine while
// the next is being loaded, and its result is fetched one page later. Failures and aborts come
// back as the result; unsupported layouts and broken level bookkeeping raise.
OP_RESULT_E StdNand::PV_SB(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
    if (op != AlgorithmTypes::PROGRAM && op != AlgorithmTypes::VERIFY) ops::RaiseError(EXC_ASSERT, __LINE__, nullptr);
    const bool program = op == AlgorithmTypes::PROGRAM;
    const OP_RESULT_E failResult = program ? OP_PROGRAM_FAIL : OP_VERIFY_FAIL;
    const char* const name = program ? "Program" : "Verify ";
    NANDHardwareAPI* api = m_nand_api_p;

    const UL first = info.beg_block;
    // Every block of the window passes through the page RAM on a fresh
    // stream; a window reaching past the device's sectors has nothing there.
    uint64_t windowEnd = static_cast<uint64_t>(first) + info.num_blocks;
    // Two limits are kept apart: windowEnd bounds the blocks that are streamed, end bounds those
    // that are programmed or compared. Blocks between them only pass through the page RAM.
    const uint64_t sectorsEnd = m_dev_parms_p->NumSectors > m_ImgBlocks ? m_dev_parms_p->NumSectors : m_ImgBlocks;
    if (windowEnd > sectorsEnd) windowEnd = sectorsEnd;
    const UL schemeBlocks = ops::SchemeVerifyBlocks(*this);
    const UL end = ops::WindowEnd(info, schemeBlocks);
    os::dbgprintf("StdNand::PV_SB runs blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));

    const uint64_t start = info.stream_pos == IPI_STREAM_POS_NONE ? info.ImageOffset() : info.stream_pos;
    // A stream is fresh when its start differs from that of the last completed run. A second pass
    // over the same start, such as a verify after a program, is not fresh and skips streaming the
    // unused remainder.
    const bool fresh = start != m_SBStreamPos;
    int fill = 0, required = 0, unused = 0;
    UL readAddress = 0;
    SB_Seek(start, fill, required, unused, readAddress);
    int sectors = 0;

    // Keeps the loader at least as far as the state machine needs, in whole
    // sectors.
    auto keepAhead = [&](const char* assertion) {
        if (fill >= required) return;
        // Rounded up to whole sectors. With fill at 8192, four pages of 2112 bytes require 8448;
        // the gap of 256 gives (256 + 511) / 512 = 1 sector, and fill becomes 8704.
        const int n = (required - fill + MS_SECTOR - 1) / MS_SECTOR;
        if (n <= 0) ops::RaiseError(EXC_ASSERT, __LINE__, assertion);
        // The previous load must have finished before another is started.
        api->SD_MassStorageWaitDone();
        api->SD_MassStorageLoad(n);
        fill += n * MS_SECTOR;
        sectors += n;
    };

    // Pages that are not programmed or compared still pass through the page
    // RAM: the stream carries every page of the window in order.  Where the
    // data must be seen (a block the scheme cannot place) it is checked for
    // being erased.
    HostBuffer scratch(m_flash_api_p);
    UL lostBlock = 0;
    bool lost = false;
    auto streamPage = [&](UL p, bool check, const char* assertion) {
        // Loads for the following page, not this one, which was requested a step earlier. The last
        // page of a block requests nothing; the next block asks for its own first page.
        if (p + 1 < m_PagesPerBlock) {
            required += static_cast<int>(m_PageBytes);
            keepAhead(assertion);
        }
        if (scratch.get() == nullptr && scratch.Allocate(m_PageBytes) == nullptr)
            ops::RaiseError(EXC_GENERAL, __LINE__, "No Enough Memory!");
        // Only a checked page has its contents examined, so only then is the load waited for. An
        // unchecked page reports true whatever it holds.
        if (check) api->SD_MassStorageWaitDone();
        api->SB_CopyBRAMBuffer(scratch.get(), m_PageBytes, readAddress, true);
        readAddress += m_PageBytes;
        return !check || BlankBytes(scratch.get(), m_PageBytes);
    };
    auto streamBlock = [&](UL b, UL fromPage, const char* assertion) {
        // With 1000 blocks placed by the scheme and an image of 1020, flagged blocks 1000 to 1019
        // are checked when programming. Verify does not check them.
        const bool check = program && b >= schemeBlocks && b < m_ImgBlocks && m_flash_api_p->BlockFlagGet(1, b);
        // When entered in mid-block, the page loop has already requested fromPage, so requesting
        // it again would count it twice.
        if (fromPage == 0) {
            required += static_cast<int>(m_PageBytes);
            keepAhead(assertion);
        }
        for (UL p = fromPage; p < m_PagesPerBlock; ++p) {
            // streamPage must stay the left operand: it moves the data and advances the counters,
            // which has to go on after the first loss. Only the first lost block is remembered.
            if (!streamPage(p, check, assertion) && !lost) {
                lost = true;
                lostBlock = b;
            }
        }
        // Levels meet at a block end only if the block is a whole number of sectors: 64 pages of
        // 2112 bytes are 135168 bytes, or 264 sectors.
        if (fill != required)
            ops::RaiseError(EXC_ASSERT, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    };

    OP_RESULT_E result = OP_PASS;
    UL b = first;
    // If the reset fails, b is still the first block, so a fresh stream passes the whole window
    // through further down.
    if (ResetDevice() != 0) {
        result = failResult;
    } else {
        ops::CeLow(*this);
        if (m_flash_api_p->SysEvtChk() != 0) result = OP_ABORTED;
    }
    if (result == OP_PASS) {
        if (first < end)
            os::dbgprintf("StdNand::%s_SB() blk %d to %d\n", name, static_cast<int>(first), static_cast<int>(end - 1));
        api->SM_Clear();
        // Selects one of two address slots, so the next page's address can be loaded while the
        // current page still runs. It flips with every page and carries over between blocks and
        // dies.
        bool second = false;
        const bool firstForm = true;
        const UL dies = ops::DieCount(*this);
        for (; b < end && result == OP_PASS; ++b) {
            if (m_flash_api_p->SysEvtChk() != 0) {
                result = OP_ABORTED;
                // Leaves b on the block not yet started, so the closing loop streams it. After a
                // failure the block is finished here instead and b moves on.
                break;
            }
            if (!m_flash_api_p->BlockFlagGet(1, b)) {
                // Not part of the job, but its pages are in the stream.
                streamBlock(b, 0, "assert failed: nNumPages_MS > 0");
                continue;
            }
            UL skip = 0;
            if (!program) {
                ops::ErrBitsForBlock(*this, b);
                const UL allowance = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b));
                // Every socket starts the block with the full bit error allowance.
                for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_BlkErrBitsLeft[d] = allowance;
                // With the on-chip ECC state set, the spare area is left out of the comparison:
                // 2112 words with a spare size of 64 compare 2048.
                if (m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b)) != 0) skip = m_PageSpareSize;
            }
            ops::BlockDies t(*this, b);
            std::memcpy(m_ProgDeviceBlocks, t.device, sizeof m_ProgDeviceBlocks);
            SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
            for (UL d = 0; d < dies; ++d) {
                if (!t.Select(*this, d)) continue;
                api->m_DATA_REG.Read();
                api->SM_SetSwitchMask(2, 0);
                m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
                // The first page is requested before the loop, which itself only asks for page p +
                // 1.
                required += static_cast<int>(m_PageBytes);
                keepAhead("assert failed: nNumPages_MS > 0");

                // Page of the operation running in the state machine (-1: none).
                long running = -1;
                // Collects it; true when the run has to end.
                auto collect = [&](const char* format) {
                    if (running < 0) return false;
                    const UL page = static_cast<UL>(running);
                    // Cleared before fetching, so one operation is not collected twice. The page
                    // number is kept, because the messages name the page that ran, not the one
                    // being prepared.
                    running = -1;
                    uint8_t r = api->SM_VerData_GetResult();
                    // Verify gives a nonzero raw result a second look; a 0 from
                    // ProcessVerifyBitFail counts as a pass.
                    if (!program && r != 0) r = static_cast<uint8_t>(ProcessVerifyBitFail(b, page, r, nullptr));
                    if (r == 0) return false;
                    os::dbgprintf(format, static_cast<int>(b), static_cast<int>(page));
                    // A failure the host does not let pass ends the run, on a
                    // fresh stream too (the rest of the window still streams
                    // through below).
                    return m_flash_api_p->SocketFailReport(op, r, (b << 12) | page, 0) == 0;
                };

                UL p = 0;
                for (; p < m_PagesPerBlock && result == OP_PASS; ++p) {
                    if (p + 1 < m_PagesPerBlock) {
                        required += static_cast<int>(m_PageBytes);
                        keepAhead("assert failed: nNumPages_MS > 0");
                    }
                    const UL words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
                    if (words != m_PageWords)
                        ops::RaiseError(EXC_GENERAL, __LINE__, "SB des not support  partial page yet\n");
                    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
                    uint8_t* data[MAX_SOCKET_NUM] = {};
                    m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
                    if (program && m_bCheckBBMarkInData && ops::IsMarkPage(*this, b, p))
                        NoteSchemeMarkPage(info, mode, data);
                    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
                        // The scheme must hand out the window's own page: the
                        // state machine takes the data from the stream.
                        const uint64_t at = (static_cast<uint64_t>(b) * m_PagesPerBlock + p) * m_PageBytes;
                        // For a window starting at block 10, page 2 of that block lies 2 * 2112 =
                        // 4224 bytes behind beg_data_p. The addresses are only compared, not read
                        // through.
                        const uintptr_t expected = reinterpret_cast<uintptr_t>(info.beg_data_p) +
                                                   static_cast<uintptr_t>(at - info.ImageOffset());
                        if (reinterpret_cast<uintptr_t>(data[0]) != expected) {
                            os::dbgprintf("This special BBM might can't run with SB\n");
                            ops::RaiseError(EXC_GENERAL, __LINE__, "buf_p != data_pp[0]");
                        }
                    } else if (mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
                        // The lookup is repeated on a probe window. Its mode and pointers are
                        // dropped; only the marks it leaves in the buffer count. The data used
                        // below is that of the first lookup.
                        ImagePageInfo pseudo = info;
                        CreatePseudoImagePageInfo(pseudo, static_cast<int>(b), static_cast<int>(p));
                        BadBlockMgr::DATA_MODE_E mode2 = BadBlockMgr::DATA_MODE_COMMON;
                        uint8_t* data2[MAX_SOCKET_NUM] = {};
                        struct PseudoOwner {
                            StdNand& n;
                            ImagePageInfo& w;
                            ~PseudoOwner() {
                                // Covers a raise inside PageDataGet; after a normal
                                // DestroyPseudoImagePageInfo the pointer is null and nothing is
                                // left to free.
                                if (w.beg_data_p != nullptr) n.m_flash_api_p->MemFree(w.beg_data_p);
                            }
                        } owner{*this, pseudo};
                        m_bb_mgr_p->PageDataGet(b, p, mode2, data2, pseudo);
                        DestroyPseudoImagePageInfo(pseudo);
                    } else {
                        ops::RaiseError(EXC_GENERAL, __LINE__, nullptr);
                    }

                    UL set[5];
                    GenerateDevAddr(t.die, p, set);
                    // Loaded before the previous result is collected, so that the next operation
                    // can start with little delay once it is in.
                    api->SM_SetNandAddr(set, second);
                    if (collect("Prog/Verify fail @ blk %d, page %d\n")) result = failResult;

                    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
                        // Prepared already: started also after a failure that
                        // ends the run.
                        api->SB_StartOp(op, words - skip, readAddress, firstForm, fresh, second);
                        running = static_cast<long>(p);
                    } else if (result == OP_PASS) {
                        // Per-socket data cannot come from the stream, so the processor drives
                        // this page itself. The switch mask is lifted for that and put back
                        // afterwards for the next streamed page.
                        api->SM_ResetSwitchMask();
                        const UL timeout = m_dev_parms_p->ProgBusyTimeout;
                        if (program) {
                            if (BlkAddSet(0x80, false, b, t.die, p, timeout, false) == 0) {
                                PageProgramSet(ops::ConstData(data), words);
                                ops::Command(*this, 0x10);
                                ops::IdleRounds(10);
                                // Block and page share one number: block 5, page 3 is 0x5003. The
                                // page has to stay below 4096 or it would run into the block bits.
                                BusyWait(static_cast<int>(timeout), AlgorithmTypes::PROGRAM,
                                         static_cast<int>((b << 12) | p), true);
                            }
                        } else if (LoadPageForRead(b, t.die, p, false) != 0 ||
                                   PageVerifySet(b, p, ops::ConstData(data), words - skip) != 0) {
                            result = failResult;
                        }
                        api->SM_SetSwitchMask(2, 0);
                    }
                    // A page sent by the processor is in the stream as well, so its bytes are
                    // stepped over to keep later pages aligned.
                    readAddress += m_PageBytes;
                    second = !second;
                }
                if (result == OP_PASS) {
                    // The last page has no successor to collect it, so that is done here.
                    if (collect("Final Prog/Verify fail @ blk %d, page %d\n")) result = failResult;
                } else {
                    // A page started after the failure still has a result pending; it is read and
                    // dropped so it cannot be taken for a later page's.
                    running = -1;
                    api->SM_VerData_GetResult();
                }
                api->SM_ResetSwitchMask();
                // A run ended inside the block on a fresh stream: the rest of
                // the block still passes through.
                if (result != OP_PASS && fresh && p < m_PagesPerBlock)
                    streamBlock(b, p, "assert failed: nNumPages_MS > 0");
            }
        }
    }

    if (fresh && b < windowEnd) {
        os::dbgprintf("StdNand::%s_SB() blk %d to %d - Calc CRC\n", name, static_cast<int>(b),
                      static_cast<int>(windowEnd - 1));
        for (; b < windowEnd; ++b) streamBlock(b, 0, "assert failed: nNumPages_MS>0");
    }
    scratch.Release();

    api->SD_MassStorageWaitDone();
    // Undoes the wrap mode set by SB_Seek.
    api->SB_MassStorageSetAddrWrapMode(0);
    api->SD_MassStorageSetNumPages(16);
    api->SM_ResetSwitchMask();
    m_SBStreamPos = start;
    if (sectors > 0) {
        // The host is told the position reached by this run's loads: 248 sectors from 0 give
        // 126976. Without loads the stream is not touched.
        uint64_t status = 1, position = start + static_cast<uint64_t>(sectors) * MS_SECTOR, aux = 0;
        m_flash_api_p->ImageStreamCtrl(IMAGE_STREAM_ADVANCE, &status, &position, &aux);
    }
    // Raised only now, after the loader settings are restored and the stream position is reported.
    if (lost) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Image block %u holds data, but the bad block scheme places only %u blocks on the device",
                      static_cast<unsigned>(lostBlock), static_cast<unsigned>(schemeBlocks));
        ops::RaiseError(EXC_IMAGE_TOO_LARGE, __LINE__, text);
    }
    // Asked only after a clean pass, so an earlier failure or abort is not overwritten. A failing
    // reset below does replace any result, an abort included.
    if (result == OP_PASS) result = static_cast<OP_RESULT_E>(ProgStatusCheck());
    if (ResetDevice() != 0) result = failResult;
    return result;
}
