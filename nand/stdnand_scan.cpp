// StdNand bad-block scan: the factory marks read by the algorithm, pages
// named by the scheme, on-flash tables parsed by the scheme; the mark tables;
// the check of the marks inside the image data.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "ModuleState.h"
#include "platform/os.h"
#include "stdnand.h"

namespace {

// Pages per block that carry the mark; counted once for the life of the
// module (0 = not counted yet).
int g_bb_mark_pages = 0;

// Sets the count back to "not counted yet", so the next GetBBMarkPages derives it afresh from
// DevFlags. Without this, a count taken for one device would still be used for a device with other
// flags.
void ResetScanState() { g_bb_mark_pages = 0; }
ModuleStateReset g_scan_reset(&ResetScanState);

const unsigned char READ_MAIN_ARRAY = 0x00;
// SpecialBBmarkCompare knows no table length and stops at this code, so a table handed to it must
// contain it.
const unsigned short MARK_TABLE_END = 15;

// Compare mask of a mark-table code (bits set are not compared).
uint16_t CodeMask(unsigned short code) {
    // Codes 3 and 4 look at the low byte, 5 and 6 at the high byte, 1 and 2 at the whole word. The
    // codes of a pair share a mask and differ in parity, which tells the callers how to combine
    // the words. Example: word 0x12FF under code 3 gives 0x12FF | 0xFF00 = 0xFFFF, so it counts as
    // erased.
    switch (code) {
        case 3:
        case 4: return 0xFF00;
        case 5:
        case 6: return 0x00FF;
        default: return 0x0000;
    }
}

// Other codes stand for spare words that are stepped over without being judged.
bool IsMarkCode(unsigned short code) { return code >= 1 && code <= 6; }

inline void ShortPause(int /*rounds*/) {}

}  // namespace

// The text must already be a terminated string, because the append position comes from strlen. Bit
// d belongs to socket 4 - d, so walking down from bit 3 lists the sockets in rising order: mask
// 0x9 appends "1, 4, ".
void StdNand::AppendSocketList(char* text, size_t size, unsigned mask) {
    for (int dut = 3; dut >= 0; --dut) {
        if (!(mask & (1u << dut))) continue;
        size_t used = std::strlen(text);
        // An entry takes three characters and the terminator. When four bytes no longer fit, the
        // list stops short instead of ending in a cut entry.
        if (used + 4 > size) return;
        std::snprintf(text + used, size - used, "%d, ", 4 - dut);
    }
}

// ---------------------------------------------------------------------------
// Mark pages.

int StdNand::GetBBMarkPages(int) {
    // Bit 0x40 selects the first page, 0x20 the last but one and 0x10 the last; with none of them
    // set, pages 0 and 1 carry the mark. The cached count reflects DevFlags as they were when it
    // was taken.
    const UL flags = m_dev_parms_p->DevFlags & 0x70;
    if (flags == 0) return 2;
    if (g_bb_mark_pages == 0)
        g_bb_mark_pages = ((flags & 0x40) ? 1 : 0) + ((flags & 0x20) ? 1 : 0) + ((flags & 0x10) ? 1 : 0);
    return g_bb_mark_pages;
}

// Turns the running index n, from 0 to GetBBMarkPages() - 1, into a page number. With 64 pages per
// block, flags 0x70 map n = 0, 1, 2 to pages 0, 62, 63, and flags 0x30 map n = 0, 1 to pages 62,
// 63.
int StdNand::GetRealBBMarkPage(int block, int n) {
    const UL flags = m_dev_parms_p->DevFlags & 0x70;
    if (flags == 0) return n;
    if ((flags & 0x40) && n == 0) return 0;
    // The last index has to be tested before the 0x20 case. With both bits set, the 0x20 line
    // would otherwise answer for this index too, and the last page would be left out.
    if ((flags & 0x10) && n == GetBBMarkPages(block) - 1) return static_cast<int>(m_PagesPerBlock) - 1;
    if (flags & 0x20) return static_cast<int>(m_PagesPerBlock) - 2;
    return n;
}

// The table holds one byte per block with one bit per DUT. Without a table, or for a DUT number
// beyond the sockets, the answer is "not bad", while a block beyond the device raises an
// assertion.
bool StdNand::IsBlockBad(UL dut, UL block) {
    if (block >= m_DevBlocks) {
        LM_Phapi::ExceptionThrow(EXC_ASSERT, __LINE__, STDNAND_FILE, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    if (m_PrimaryBadBlockInfo_p == nullptr || dut >= MAX_SOCKET_NUM) return false;
    return (m_PrimaryBadBlockInfo_p[block] >> dut) & 1;
}

// Merges the blocks newly found bad into the per-block bytes. The bits are ORed in, so marks
// already present stay and a block listed twice changes nothing more. Lists of sockets that are no
// longer active are passed over.
void StdNand::AddNewBadBlocksToTable(unsigned char* info) {
    const unsigned char active = ActiveDUTMaskGet();
    for (int j = 0; j < MAX_SOCKET_NUM; ++j) {
        if (!(active & (1u << j))) continue;
        const int count = static_cast<int>(m_NewBadCounts_p[j]);
        if (count <= 0 || m_NewBadLists_p[j] == nullptr) continue;
        for (int k = 0; k < count; ++k) {
            const UL block = m_NewBadLists_p[j][k];
            // A listed block outside the device has no information byte.
            if (block >= m_DevBlocks) {
                RaiseFmt(EXC_OUT_OF_RANGE, __LINE__, "New bad block %u outside the device on Skt%d",
                         static_cast<unsigned>(block), 4 - j);
                continue;
            }
            info[block] = static_cast<unsigned char>(info[block] | (1u << j));
        }
    }
}

// ---------------------------------------------------------------------------
// Comparison against a mark position table.

unsigned char StdNand::SpecialBBmarkCompare(unsigned short* table) {
    // Walks the table and the device's data in step, with one port read per table word, so that
    // table position and column stay aligned. The result has a bit set for each DUT that shows a
    // mark: odd codes narrow it by AND, even codes widen it by OR. Example: an odd code reading
    // 0x3, an odd code reading 0x1 and an even code reading 0x4 leave 0x5.
    FlashProgAPI* api = m_flash_api_p;
    const uint16_t savedMask = m_CmpMaskReg.Read();
    bool inverted = false;
    uint32_t type = 0;
    if (api->SFValueGet("Bad Block Flag Type", &type) && type != 0) {
        uint32_t flag = 0;
        if (!api->SFValueGet("Special BB flag", &flag))
            LM_Phapi::ExceptionThrow(EXC_UNSUPPORTED, __LINE__, STDNAND_FILE, "Cannot find Special BB mark");
        // The register now holds the flag value itself, so a matching word means a mark. That is
        // why readWord turns the mismatch bits round in this mode.
        m_CmpValueReg.Write(static_cast<uint16_t>(flag));
        inverted = true;
    }
    bus::Reg16 port = m_nand_api_p->m_DATA_REG;
    auto readWord = [&](unsigned short code) -> unsigned {
        // The port read performs the compare, so the mask of this code has to be in place before
        // it.
        m_CmpMaskReg.Write(CodeMask(code));
        unsigned m = port.Read() & 0x0F;
        return inverted ? (~m & 0x0F) : m;
    };
    auto activeDuts = [&]() -> unsigned {
        unsigned mask = 0;
        // Socket numbers run against the bit order: socket 4 is bit 0 and socket 1 is bit 3.
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            if (api->SocketActiveGet(4 - d) == 1) mask |= 1u << d;
        return mask;
    };

    unsigned result = 0;
    const unsigned short* p = table;
    // Words before the first mark word are read past.
    while (*p != MARK_TABLE_END && !IsMarkCode(*p)) {
        port.Read();
        ++p;
    }
    if (*p != MARK_TABLE_END) {
        const unsigned short first = *p++;
        // The first mark word seeds the result. Starting from 0 instead would let a leading odd
        // code clear everything by its AND.
        result = readWord(first);
        bool done = (first & 1) && result == 0;
        for (; !done && *p != MARK_TABLE_END; ++p) {
            const unsigned short code = *p;
            if (!IsMarkCode(code)) {
                // The value is dropped, but the read is needed to move the device on by one word;
                // without it the later compares would hit the wrong column.
                port.Read();
                continue;
            }
            const unsigned m = readWord(code);
            if (code & 1)
                result &= m;
            else
                result |= m;
            if (inverted) result &= activeDuts();
            // Once an odd code leaves no DUT set, the walk ends with "no mark", and codes further
            // on are not looked at.
            if ((code & 1) && result == 0) done = true;
        }
    }
    // The caller gets its mask back as it was, while the compare value is left at the erased value
    // 0xFFFF, whatever it held on entry.
    m_CmpMaskReg.Write(savedMask);
    m_CmpValueReg.Write(0xFFFF);
    return static_cast<unsigned char>(result);
}

// ---------------------------------------------------------------------------
// The marks inside the image data.

// The check judges the data file: a page the scheme builds in a buffer of its
// own (a table, a map, a blank page with its own spare layout) carries what
// the scheme means to write there, not the image's marks, and is left alone.
// A page is the image's when its pointer lies inside the window the host
// handed in.
bool StdNand::PageFromWindow(const ImagePageInfo& window, const unsigned char* page) {
    // The addresses are compared as integers because the language does not define an order between
    // pointers into unrelated buffers. An address equal to end_data_p still counts as inside, and
    // a window without beg_data_p contains no page.
    const auto at = reinterpret_cast<std::uintptr_t>(page);
    return window.beg_data_p != nullptr && at >= reinterpret_cast<std::uintptr_t>(window.beg_data_p) &&
           at <= reinterpret_cast<std::uintptr_t>(window.end_data_p);
}

// A mark page about to be programmed with a page of the scheme's own, on the
// device blocks of the block being programmed (m_ProgDeviceBlocks): the
// power-down comparison does not take what it reads there for a new bad
// block.
void StdNand::NoteSchemeMarkPage(const ImagePageInfo& window, BadBlockMgr::DATA_MODE_E mode,
                                 unsigned char* const* data) {
    if (m_SchemeMarkPages_p == nullptr) return;
    const bool perSocket = mode == BadBlockMgr::DATA_MODE_PER_SOCKET;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // In the modes other than per-socket, data[0] serves all DUTs, so one page of the scheme
        // is noted for each of them, at that DUT's own device block.
        const unsigned char* page = data[perSocket ? d : 0];
        if (page == nullptr || PageFromWindow(window, page)) continue;
        const UL b = m_ProgDeviceBlocks[d];
        // ORing keeps what was noted for other DUTs or for earlier mark pages of the block. A
        // block number outside the device is passed over, as it has no place in the table.
        if (b < m_DevBlocks) m_SchemeMarkPages_p[b] = static_cast<BadBlockInfo>(m_SchemeMarkPages_p[b] | (1u << d));
    }
}

// Judges the spare area of image pages by the table codes when a table is given, otherwise by one
// byte or word at m_BadBlkmarkOffset. A page that carries a mark would make a good block look bad
// to a later scan, so it is logged and raised as EXC_GENERAL.
void StdNand::CheckImageBadBlkmark(UL words, unsigned char** data, BadBlockMgr::DATA_MODE_E mode, UL block, UL page,
                                   unsigned short* table, const ImagePageInfo& window) {
    // Page data that ends with the main area has no spare to judge. Leaving here also keeps the
    // unsigned subtraction for spareWords from wrapping.
    if (m_bProgPassed || words <= m_PageMainSize) return;
    const UL bytesPerWord = m_DataWidth / 8;
    // Sizes are counted in device words but the image is addressed in bytes: 1024 main words on a
    // 16-bit device put the spare at byte 2048.
    const UL spareStart = m_PageMainSize * bytesPerWord;
    const UL spareWords = words - m_PageMainSize;
    const UL spareBytes = spareWords * bytesPerWord;
    const bool perSocket = mode == BadBlockMgr::DATA_MODE_PER_SOCKET;
    const int pointers = perSocket ? MAX_SOCKET_NUM : 1;
    bool byteOrderFlag = false;
    bool byteOrderAsked = false;

    for (int s = 0; s < pointers; ++s) {
        const unsigned char* page_p = data[s];
        if (page_p == nullptr || !PageFromWindow(window, page_p)) continue;
        const unsigned char* spare = page_p + spareStart;

        if (table != nullptr) {
            // One code per spare word from the first; the walk ends at the
            // end code or at the end of the page data handed in.
            bool decided = false, bad = false, sawEven = false, sawCode = false;
            int i = 0;
            for (; table[i] != MARK_TABLE_END && static_cast<UL>(i) < spareWords; ++i) {
                const unsigned short code = table[i];
                if (!IsMarkCode(code)) continue;
                sawCode = true;
                // A byte from an 8-bit device is widened with 0xFF above it, so the high byte it
                // does not have reads as erased under whichever code applies.
                uint16_t word = bytesPerWord == 2 ? bo::Word16At(spare, static_cast<size_t>(i))
                                                  : static_cast<uint16_t>(0xFF00 | spare[i]);
                const bool erased = static_cast<uint16_t>(word | CodeMask(code)) == 0xFFFF;
                // An erased word under an odd code settles the page as good, and a programmed word
                // under an even code settles it as bad; both end the walk. Example: codes 2, 2
                // with words 0xFFFF, 0x00FF are decided as bad by the second word, at i = 1.
                if (code & 1) {
                    if (erased) {
                        decided = true;
                        break;
                    }
                } else {
                    sawEven = true;
                    if (!erased) {
                        decided = true;
                        bad = true;
                        break;
                    }
                }
            }
            // Without a decision the page is good when a word had to be
            // erased and was; a table without any mark word marks nothing.
            if (!decided) bad = sawCode && !sawEven;
            // Here i is the index of the spare word that decided, or the place where the walk
            // ended when none did. It goes into the log text as it stands.
            if (bad) {
                char text[160];
                if (perSocket)
                    std::snprintf(text, sizeof text,
                                  "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                                  static_cast<int>(block), static_cast<int>(page), 4 - s, i);
                else
                    std::snprintf(text, sizeof text,
                                  "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                                  static_cast<int>(block), static_cast<int>(page), i);
                Post2EvtLog(text);
                LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, text);
                return;
            }
            continue;
        }

        // Without a table one position is judged. The page counts as good from the start, so an
        // offset past the spare data handed in leaves it accepted.
        UL adjusted = m_BadBlkmarkOffset;
        bool good = true;
        if (m_DataWidth == 8) {
            if (adjusted < spareBytes) good = spare[adjusted] == 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            // The host is asked for the option at the first page that needs it, and the answer is
            // kept for the remaining sockets.
            if (!byteOrderAsked) {
                byteOrderFlag = m_flash_api_p->OptionFlagGet(8);
                byteOrderAsked = true;
            }
            // The offset counts words and the flag picks the second byte of the word: offset 3
            // tests byte 6, or byte 7 with the flag set. ReadMarkMask makes the matching choice on
            // the device side through its compare mask.
            adjusted = 2 * m_BadBlkmarkOffset + (byteOrderFlag ? 1 : 0);
            if (adjusted < spareBytes) good = spare[adjusted] == 0xFF;
        } else {
            adjusted = 2 * m_BadBlkmarkOffset;
            // Both bytes of the word must lie inside the spare data, hence the + 1. Bits set in
            // m_BBMarkCompMask are forced to 1 and so do not take part in the judgement.
            if (adjusted + 1 < spareBytes)
                good = static_cast<uint16_t>(bo::GetBE16(spare + adjusted) | m_BBMarkCompMask) == 0xFFFF;
        }
        if (!good) {
            Post2EvtLogF("Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(block),
                      static_cast<int>(page));
            char text[160];
            std::snprintf(text, sizeof text,
                          "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                          "m_BadBlkmarkOffset = %d\n",
                          m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                          static_cast<int>(m_BadBlkmarkOffset));
            Post2EvtLog(text);
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, text);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The scan.

unsigned char StdNand::ScanIdCheck(UL block, bool* stop) {
    // Checks that the devices still answer with their maker and device codes, so that a lost
    // contact is not taken for marks. *stop is written only to request a stop, so the caller must
    // clear it first; the scan loops act on it and ignore the returned mask. The compare value
    // register is left holding an ID code, so a mark read has to write its own value.
    IdCommand();
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    bus::Reg16 port = m_nand_api_p->m_DATA_REG;
    uint16_t expected = m_dev_parms_p->MfgId;
    m_CmpValueReg.Write(expected);
    unsigned char m = static_cast<unsigned char>(port.Read() & 0x0F);
    // The next port read delivers the next ID byte. It is compared only when the maker code
    // matched on all sockets, so expected is the code that failed when it is passed to MisCompare.
    if (m == 0) {
        expected = m_dev_parms_p->DevId;
        m_CmpValueReg.Write(expected);
        m = static_cast<unsigned char>(port.Read() & 0x0F);
    }
    if (m != 0) {
        char text[128];
        std::snprintf(text, sizeof text, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                      static_cast<int>(block));
        AppendSocketList(text, sizeof text, m);
        Post2EvtLog(text);
        // A non-zero answer from MisCompare lets the scan go on in spite of the mismatch.
        if (MisCompare(AlgorithmTypes::ID_CHECK, m, 0, expected) == 0) *stop = true;
    }
    return m;
}

bool StdNand::ScanReadPage(UL block, UL* dieBlocks, UL page) {
    // Either bit of 0x11 selects the read sequence with a separate confirm command, 0x30, and a
    // wait of its own. For other devices BlkAddSet does the whole job.
    if (m_dev_parms_p->OptionFlags & 0x11) {
        if (BlkAddSet(READ_MAIN_ARRAY, false, block, dieBlocks, page, m_read_timeout, false) != 0) {
            os::dbgprintf("BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
            return false;
        }
        Cmd(0x30);
        if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ,
                     static_cast<int>(DeviceAddrCompute(block, page)), true) != 0) {
            os::dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return false;
        }
        // Command 0x00 puts a NAND device back to data output, in case the wait left it delivering
        // its status.
        Cmd(0x00);
        ShortPause(10);
        return true;
    }
    if (BlkAddSet(READ_MAIN_ARRAY, true, block, dieBlocks, page, m_read_timeout, false) != 0) {
        os::dbgprintf("BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n");
        return false;
    }
    return true;
}

// Reads the pages the scheme names, in its order, and hands each one over with a buffer per
// socket. Nothing is returned: a failed ID check or read just ends the loop, and BadBlockMemUpdate
// learns the outcome from BB_GetBadBlockInfo.
void StdNand::ScanTable() {
    FlashProgAPI* api = m_flash_api_p;
    HostBuffer buffers[MAX_SOCKET_NUM];
    uint16_t* pages[MAX_SOCKET_NUM];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        pages[d] = reinterpret_cast<uint16_t*>(buffers[d].Allocate(api, m_PageWords * 2));
        if (pages[d] == nullptr)
            LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No enough memory allocated\n");
    }
    bus::Reg16 readBack[MAX_SOCKET_NUM];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) readBack[d] = bus::Reg16(api->HWRegAddrGet(13 + d));
    bus::Reg16 port = m_nand_api_p->m_DATA_REG;

    // The product is formed in 64 bits so that it cannot overflow a 32-bit UL. It caps the number
    // of reads at the pages of the device, while the scheme's own page count is asked for again on
    // each pass and may change as tables are analysed.
    const uint64_t limit = static_cast<uint64_t>(m_PagesPerBlock) * m_DevBlocks;
    for (int i = 0; static_cast<uint64_t>(i) < limit && i < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(i, block, page);
        UL dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
        BlockNumTranslate(static_cast<UL>(block), nullptr, dieBlocks, dieIndex);
        // The translation gives a die index per socket, so it has to come before the switch.
        SwitchToDie(dieIndex[0], dieIndex);
        if (!m_bNoSafetyIDCheck) {
            bool stop = false;
            ScanIdCheck(static_cast<UL>(block), &stop);
            if (stop) break;
        }
        if (!ScanReadPage(static_cast<UL>(block), dieBlocks, static_cast<UL>(page))) break;
        for (UL k = 0; k < m_PageWords; ++k) {
            m_nand_api_p->SetDataPins(0xFFFF, true);
            // One port read clocks the word out of the sockets together. Its value is dropped, and
            // the per-socket registers then give what each device delivered.
            port.Read();
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) pages[d][k] = readBack[d].Read();
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(i, pages) == 0) break;
    }
}

// The scheme supplies expected data and a mask for a page, the hardware compare yields four
// mismatch bits per word, and the scheme judges the page from those. Its verdicts stay with it
// until BadBlockMemUpdate fetches them, so a failure here only ends the scan early.
void StdNand::ScanPageCheck() {
    FlashProgAPI* api = m_flash_api_p;
    HostBuffer dataMem, maskMem, resultMem;
    uint16_t* pcompdata = reinterpret_cast<uint16_t*>(dataMem.Allocate(api, m_PageWords * 2));
    if (pcompdata == nullptr)
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "NO enough memory for pcompdata\n");
    uint16_t* pcompmask = reinterpret_cast<uint16_t*>(maskMem.Allocate(api, m_PageWords * 2));
    if (pcompmask == nullptr)
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "NO enough memory for pcompmask\n");
    uint16_t* pcompresult = reinterpret_cast<uint16_t*>(resultMem.Allocate(api, m_PageWords * 2));
    if (pcompresult == nullptr)
        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "NO enough memory for pcompresult\n");
    bus::Reg16 port = m_nand_api_p->m_DATA_REG;

    int hits = 0;
    const UL dies = NumDies();
    // Carries a stop out through the nested loops; a break alone would leave the innermost one and
    // the scan would go on with the next block.
    bool end = false;
    for (UL die = 0; die < dies && !end; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& info = m_die_info_p[die];
        for (UL block = info.FirstBlock; block <= info.LastBlock && !end; ++block) {
            if (m_dev_parms_p->OptionFlags & 0x20000) {
                ChipEnableHigh();
                ChipEnableLow();
            }
            if (!m_bNoSafetyIDCheck) {
                bool stop = false;
                ScanIdCheck(block, &stop);
                if (stop) {
                    end = true;
                    break;
                }
            }
            UL dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
            BlockNumTranslate(block, nullptr, dieBlocks, dieIndex);
            const int b = static_cast<int>(block);
            for (int j = 0; static_cast<UL>(j) < m_PagesPerBlock && j < m_bb_mgr_p->BB_MarkGetNumPages(b); ++j) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, b, page, pcompdata, pcompmask);
                if (!ScanReadPage(block, dieBlocks, static_cast<UL>(page))) {
                    end = true;
                    break;
                }
                for (UL k = 0; k < m_PageWords; ++k) {
                    // Mask and value can differ from word to word, so both are written before the
                    // port read that does the compare.
                    m_CmpMaskReg.Write(pcompmask[k]);
                    m_CmpValueReg.Write(pcompdata[k]);
                    m_nand_api_p->SetDataPins(0xFFFF, true);
                    pcompresult[k] = static_cast<uint16_t>(port.Read() & 0x0F);
                }
                const int r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, b, pcompresult);
                // The low byte of r says the page is bad, the high byte is a DUT mask that asks
                // for a stop. Example: r = 0x0201 counts a hit and ends the scan if the DUT of bit
                // 1 is still active; if that socket has dropped out, the scan goes on.
                if (r & 0xFF) ++hits;
                if (((r >> 8) & 0xFF) & ActiveDUTMaskGet()) {
                    end = true;
                    break;
                }
            }
        }
    }
    (void)hits;  // pages the scheme judged bad; nothing reads the count
}

// Returns one bit per DUT whose mark does not read as erased. ScanDefault must have loaded the
// page and set the column before the call.
unsigned char StdNand::ReadMarkMask(bool swapBytes) {
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    uint16_t mask = m_BBMarkCompMask;
    // With swapBytes the high byte is masked out and the low byte compared; without it, the other
    // way round.
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = swapBytes ? 0xFF00 : 0x00FF;
    m_CmpMaskReg.Write(mask);
    m_CmpValueReg.Write(0xFFFF);
    m_nand_api_p->SetDataPins(0xFFFF, true);
    unsigned char result;
    // A table of the scheme takes precedence over the built-in one for 16-bit devices with fewer
    // than 1024 main words. Other devices need a single read. The table walk sets a mask per word,
    // so the mask chosen above matters to the single read.
    if (m_bb_mgr_p->HasSpecialBBmark())
        result = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
    else if (m_DataWidth == 16 && m_PageMainSize < 1024)
        result = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
    else
        result = static_cast<unsigned char>(m_nand_api_p->m_DATA_REG.Read() & 0x0F);
    m_CmpMaskReg.Write(m_DefaultBBMarkCompMask);
    return result;
}

// Fills one byte per block with a bit for each DUT that shows a mark. A device reset that times
// out, or an ID failure that is not let pass, ends the scan with 1. A read timeout sets *timedOut,
// drops the remaining mark pages of that block and lets the scan go on.
int StdNand::ScanDefault(unsigned char* info, UL markOffset, bool swapBytes, bool* timedOut) {
    FlashProgAPI* api = m_flash_api_p;
    const DEVPARMS& dp = *m_dev_parms_p;
    const bool twoCycle = (dp.OptionFlags & 0x11) != 0;
    // Style 0 sends one column and two row bytes, style 1 one and three, styles 2 and 4 two and
    // two, the others two and three.
    const unsigned cycles = m_AleStyle == 0 ? 3 : (m_AleStyle == 1 || m_AleStyle == 2 || m_AleStyle == 4) ? 4 : 5;
    const unsigned columns = m_AleStyle <= 1 ? 1 : 2;
    HostBuffer zeroPage;

    ChipEnableLow();
    const UL dies = NumDies();
    for (UL die = 0; die < dies; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& dieInfo = m_die_info_p[die];
        bool previousBad = false;
        for (UL b = dieInfo.FirstBlock; b <= dieInfo.LastBlock; ++b) {
            // With flag 0x2 the ID check is left out for a block that follows one with a mark on
            // some socket.
            if (!m_bNoSafetyIDCheck && !((dp.DevFlags & 0x2) && previousBad)) {
                bool stop = false;
                ScanIdCheck(b, &stop);
                if (stop) return 1;
            }
            UL dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, dieIndex);

            unsigned char collected = 0;
            const int markPages = GetBBMarkPages(static_cast<int>(b));
            for (int n = 0; n < markPages; ++n) {
                const UL page = static_cast<UL>(GetRealBBMarkPage(static_cast<int>(b), n));
                // A scheme table is walked from the first spare word, so it takes no offset. With
                // read command 0x00 the spare lies behind the main area and its start is added:
                // 2048 main bytes and offset 0 give column 0x800, sent as 0x00, 0x08. Command 0x50
                // addresses the spare directly.
                const UL column = (m_bb_mgr_p->HasSpecialBBmark() ? 0 : markOffset) + (twoCycle ? m_PageMainSize : 0);
                if (dp.ResetFlags & 0x40) {
                    ChipEnableHigh();
                    ChipEnableLow();
                    Cmd(0xFF);
                    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
                }
                Cmd(twoCycle ? 0x00 : 0x50);
                if (dp.OptionFlags & 0x10000) {
                    ChipEnableHigh();
                    ChipEnableLow();
                }
                uint16_t bytes[MAX_SOCKET_NUM][7] = {};
                for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                    // The row can differ per socket because the translated block does. Block 100,
                    // page 1 with 64 pages per block is row 6401 = 0x1901, sent low byte first as
                    // 0x01, 0x19. Four row bytes are prepared, but the cycle count decides how
                    // many go out.
                    const UL row = dieBlocks[d] * m_PagesPerBlock + page;
                    bytes[d][0] = static_cast<uint16_t>(column & 0xFF);
                    if (columns == 2) bytes[d][1] = static_cast<uint16_t>((column >> 8) & 0xFF);
                    for (unsigned k = 0; k < 4; ++k)
                        bytes[d][columns + k] = static_cast<uint16_t>((row >> (8 * k)) & 0xFF);
                }
                for (unsigned c = 0; c < cycles; ++c) {
                    uint16_t values[MAX_SOCKET_NUM];
                    for (int d = 0; d < MAX_SOCKET_NUM; ++d) values[d] = bytes[d][c];
                    AddrCycle(values);
                }
                if (twoCycle) Cmd(0x30);
                if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ,
                             static_cast<int>(DeviceAddrCompute(dieBlocks[0], page)), true)) {
                    *timedOut = true;
                    break;
                }
                ShortPause(10);
                // The read command is given again after the wait so that the port delivers page
                // data; devices with option 0x10 also get the confirm again.
                if (twoCycle) {
                    Cmd(0x00);
                    if (dp.OptionFlags & 0x10) Cmd(0x30);
                } else {
                    Cmd(0x50);
                }
                const unsigned char mask = ReadMarkMask(swapBytes);
                for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                    if (!(mask & (1u << d))) continue;
                    unsigned value = m_DutRegs[d].Read();
                    if (m_DataWidth == 8) value &= 0xFF;
                    if (value != 0)
                        os::dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", value,
                                      static_cast<int>(b), static_cast<int>(page), d + 1);
                }
                // One marked page is enough to make the block bad on that DUT.
                collected = static_cast<unsigned char>(collected | mask);
            }

            // Zeros are programmed after the block's mark pages have been read, since programming
            // would change what is read. They go to all mark pages of the DUT concerned, including
            // those that read as erased. The buffer is allocated at the first such block and then
            // reused.
            if (m_bFill00InitialBB && collected != 0) {
                if (zeroPage.get() == nullptr) {
                    if (zeroPage.Allocate(api, m_PageBytes) == nullptr)
                        LM_Phapi::ExceptionThrow(EXC_GENERAL, __LINE__, STDNAND_FILE, "No Enough Memory!");
                    std::memset(zeroPage.get(), 0, m_PageBytes);
                }
                for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                    if (!(collected & (1u << d))) continue;
                    for (int n = 0; n < markPages; ++n)
                        PageProgramDut(d, b, dieBlocks, static_cast<UL>(GetRealBBMarkPage(static_cast<int>(b), n)),
                                       zeroPage.get(), m_PageWords);
                }
            }
            // The byte is assigned, not merged, so whatever info held for this block before is
            // replaced.
            info[b] = collected;
            previousBad = collected != 0;
        }
        SetDutsState(0xFF);
    }
    return 0;
}

// Runs the scheme's scan when m_BBDetection asks for one and falls back to the factory marks where
// that is allowed. Returns 0 when info is filled and the final reset worked, otherwise 1.
int StdNand::BadBlockMemUpdate(unsigned char* info) {
    FlashProgAPI* api = m_flash_api_p;
    // Offset and byte order are taken here, ahead of BB_InitialHandleBBMark, and stay fixed for
    // the whole scan.
    const UL markOffset = m_BadBlkmarkOffset;
    const bool swapBytes = api->OptionFlagGet(8);
    api->BBScanStateSet(0);
    ShortPause(5000);
    if (ResetDevice() != 0) return 1;

    // Every exit from here on leaves the compare registers at their defaults
    // and tells the host the scan is over.
    struct ScanEnd {
        StdNand* self;
        ~ScanEnd() {
            self->m_CmpMaskReg.Write(self->m_DefaultBBMarkCompMask);
            self->m_CmpValueReg.Write(0xFFFF);
            self->m_flash_api_p->BBScanStateSet(1);
        }
    } scanEnd{this};

    // On-chip ECC can rewrite the spare area, so it is set to 0 before marks are read.
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool useDefault = true;
    if (m_BBDetection != 0) {
        ChipEnableLow();
        if (m_BBMarkStyle == BBMARK_TABLE)
            ScanTable();
        else if (m_BBMarkStyle == BBMARK_PAGECHECK)
            ScanPageCheck();
        if (m_BBMarkStyle != BBMARK_DEFAULT) {
            // A mismatch during the scheme's scan can have dropped sockets, so the active mask is
            // taken after it.
            const unsigned char active = ActiveDUTMaskGet();
            if (active == 0) {
                os::dbgprintf("No active sockets left!\n");
                return 1;
            }
            if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
                os::dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                // The scheme has filled info itself; the default scan would overwrite its bytes.
                useDefault = false;
            } else if (m_BBDetection == 1) {
                // With m_BBDetection at 1 the scheme's answer is required and its absence is an
                // error on the active sockets. Other non-zero values fall through to the default
                // scan.
                Post2EvtLog("BB mark style As error met\n");
                MisCompare(AlgorithmTypes::BB_MARK, active, 0, 0);
                return 1;
            } else {
                Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
                // The scheme's scan may have stopped in the middle of a read, so the device is
                // reset before the default scan starts on it.
                if (ResetDevice() != 0) return 1;
            }
        }
    }

    bool timedOut = false;
    if (useDefault && ScanDefault(info, markOffset, swapBytes, &timedOut) != 0) return 1;

    // The reset runs after a timeout as well, so a late failure is reported only once the pass
    // over the blocks is complete and the device has been reset.
    const int reset = ResetDevice();
    return (reset != 0 || timedOut) ? 1 : 0;
}
