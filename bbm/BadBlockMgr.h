// BadBlockMgr: the abstract base of every bad-block scheme.
//
// One scheme object exists per algorithm object.  The registry builds it by
// unique id (Construct) into the facade's aligned buffer pool; the NAND
// algorithm then drives it through the table of virtual operations below,
// whose order is fixed (later scheme families add their own operations after
// the destructor).  The base holds the device and image geometry, the host
// interface, the required-good-block area and, per DUT, the list of bad
// blocks the power-up scan reported.
//
// Sockets are indexed by DUT (bit i of a socket mask is DUT i); messages
// number them with SocketNumChange, DUT i being socket 4 - i.
//
// Deriving a scheme:
//   class BBMgr_Foo : public BBMgr_Skip {
//   public:
//       using BBMgr_Skip::BBMgr_Skip;            // the fourteen base arguments
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Foo>(p); }
//       ...
//   };
// and in its source file (see BBSchemeRegistration.h):
//   BB_SCHEME_REGISTER(BBMgr_Foo, "Foo style", 0x123, "..\\BBMgr_Foo")
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "AlgorithmTypes.h"
#include "BBTypes.h"
#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"

// Source file text passed with the raises of the base class and the registry.
#define BBMGR_FILE "..\\BadBlockMgr"

class BadBlockMgr {
public:
    // How PageDataGet hands out page data.
    enum DATA_MODE_E {
        DATA_MODE_COMMON = 0,      // the first pointer serves every socket
        DATA_MODE_PER_SOCKET = 1,  // one pointer per DUT; null = page left alone there
    };

    // Question put to a scheme's query function.
    enum BB_SUPPORT_QUERY_E {
        BB_QUERY_NAME = 0,       // display name, const char*
        BB_QUERY_UNIQUE_ID = 1,  // unique id, handed out as the pointer value
        BB_QUERY_FILE_NAME = 2,  // source file name text, const char*
        BB_QUERY_CTOR = 3,       // the factory, BBSchemeCtorFn
    };

    // Tag of the allocation operator: scheme objects live in the pool.
    enum ALIGNED_BUF_E {
        ALIGNED_BUF_ON = 1,
    };

    // The construction record the algorithm fills and hands to a factory.
    struct BB_SCHEME_PARAMS {
        UL dev_blocks;
        UL img_blocks;
        UL pages_per_block;
        UL blk_bad_max;
        UL page_size;   // main-area words per page
        UL spare_size;  // spare-area words per page
        FlashProgAPI* flashapi_p;
        uint8_t data_width;  // bits, 8 or 16
        UL die_avail_start;
        UL die_img_start;
        UL die_avail_end;
        UL die_img_end;
        UL dev_avail_size;  // 0 when no per-die window applies
    };

    // One entry of a DUT's bad-block list.  The framework writes block_no
    // only; aux is zero from allocation and free for schemes (those that
    // redirect bad blocks keep the replacement block there).
    struct BadBlkTable {
        UL block_no;
        UL aux;
    };

    typedef bool (*QueryFn)(BB_SUPPORT_QUERY_E question, void** answer);
    typedef BadBlockMgr* (*CtorFn)(BB_SCHEME_PARAMS* params);

    // Registry size.
    enum { MAX_BB_SCHEMES = 256 };

    BadBlockMgr(UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,
                FlashProgAPI* flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start,
                UL die_avail_end, UL die_img_end, UL dev_avail_size, UL mark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // Scheme objects come from the facade's aligned buffer pool.  When a
    // constructor raises, the matching placement delete gives the slot back;
    // the pool is last-in first-out, so a constructor that builds further
    // pool objects (inner schemes) holds them in owners (BBMgrPtr members),
    // which release them first.
    static void* operator new(size_t size, ALIGNED_BUF_E tag);
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    // A plain delete is DeleteObj: destructor, then the pool slot.
    static void operator delete(void* p);

    // Builds a scheme of class T in the pool from the record (the factory
    // body every scheme shares).
    template <class T>
    static BadBlockMgr* Build(BB_SCHEME_PARAMS* p, UL mark_offset = 0) {
        return new (ALIGNED_BUF_ON) T(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max,
                                      p->page_size, p->spare_size, p->flashapi_p, p->data_width,
                                      p->die_avail_start, p->die_img_start, p->die_avail_end, p->die_img_end,
                                      p->dev_avail_size, mark_offset);
    }

    // ---- The table of virtual operations, in its fixed order ----
    virtual void Initialize();
    virtual void BlockNumTranslate(UL block, UL* phys) = 0;
    virtual UL NumBlocksProgGet() = 0;
    virtual UL NumBlocksReadGet() = 0;
    virtual UL NumWordsProgPerPageGet(UL block, UL page);
    virtual UL NumWordsReadPerPageGet(UL block, UL page);
    virtual void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window);
    virtual void PageDataGetRead(UL block, UL page, uint8_t*& data, ImagePageInfo& window);
    virtual int ReportBadBlock(uint16_t mask, UL block);
    virtual int ReportBackBadBlock(uint8_t* bad_block_info);
    virtual void NewDevicesNotify();
    virtual int BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    virtual UL GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* counts, UL** lists, uint8_t* mark_page, int* mark_page_count);
    virtual void CleanUpGetBlocksToMarkBad(int* counts, UL** lists);
    virtual int FillBadBlocksWithZeros();
    virtual int EraseBadBlockBeforeFillWithZeros();
    virtual int HasSpecialBBmark() { return 0; }
    virtual unsigned short* GetSpecialBBmark() { return nullptr; }
    virtual UL GetNumBlocksPreProg() { return 0; }
    virtual UL GetPreProgBlock(UL /*index*/, UL* /*phys*/) { return 0xFFFFFFFFu; }
    virtual void BlockNumTranslate_Skip(UL block, UL* phys, UL start);
    virtual void BBMgr_SwapEndian(uint8_t* src, UL length, uint8_t* dst, uint8_t width);
    virtual int BBMDisturbBlankCheck() { return 0; }
    virtual void BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, UL count, uint8_t width);
    virtual BB_MARK_STYLE_E BB_QueryStyle() { return BBMARK_DEFAULT; }
    virtual int BB_InitialHandleBBMark() { return 1; }
    virtual int BB_MarkQueryPage(int /*index*/, int /*block*/, int& /*page*/, uint16_t* /*pcompdata*/,
                                 uint16_t* /*pcompmask*/) {
        return 0;
    }
    virtual int BB_MarkAnalyzePageResult(int /*index*/, int /*block*/, uint16_t* /*mismatch*/) { return 0xFF00; }
    virtual int BB_MarkGetNumPages(int /*block*/) { return 0; }
    virtual int BB_TableQueryPage(int /*index*/, int& /*block*/, int& /*page*/) { return 0; }
    virtual int BB_TableAnalyzeResult(int /*index*/, uint16_t** /*buffers*/) { return 0; }
    virtual int BB_TableGetNumPages() { return 0; }
    virtual int BB_GetBadBlockInfo(uint8_t* /*BadBlockInfo_p*/) { return 0; }
    virtual int GetPIValue(UL* value, UL n);
    virtual int QueryExpOnChipECCState(int /*block*/) { return 0; }
    virtual int NeedBBMStyleErase() { return 0; }
    virtual UL ErrorBitsAllowedPerSector(int /*block*/) { return 0xFFFFFFFFu; }
    virtual UL TotallyErrorBitsAllowedInBlock(int /*block*/) { return 0xFFFFFFFFu; }
    virtual ~BadBlockMgr();

    // ---- Ordinary members ----
    // Runs the destructor and returns the storage to the pool (last in,
    // first out with the other pool users).
    void DeleteObj();
    // Posts a long event-log text in pieces of at most 85 characters, each
    // cut after the last comma of its window.
    void MgrLogMsg(const char* text, int buf_len);
    // Checks the host's image size against the room a scheme has; answers it.
    UL UserDataSizeCheck(UL max_size);
    // Reads a setting the caller cannot do without; raises when absent.
    bool SFValueGetPrivate(const char* name, UL* value, uint16_t line, const char* file);
    // Socket number of a message for DUT index + 1.
    static UL SocketNumChange(UL n) { return 5 - n; }
    UL GetBadBlockTable(UL nDUT, UL** pBBTable);

    // ---- Registry (static) ----
    static int AddBBScheme(QueryFn query);
    static int GetAllBBSchemes();
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* setting_name);
    static bool GetBBSchemeCallBack(int unique_id, QueryFn* out);
    static bool BBSchemeGetName(QueryFn query, const char** name);
    static bool BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    static QueryFn BBQ_Ptrs[MAX_BB_SCHEMES];
    static int iNumBBQEntries;

    // Display names of the framework settings.
    static const char* m_spec_func_RBA_start;
    static const char* m_spec_func_RBA_size;
    static const char* m_spec_func_UBA_start;
    static const char* m_spec_func_BB_type;
    static const char* m_spec_func_spare_area_type;
    static const char* m_spec_func_needed_good_blk_start;
    static const char* m_spec_func_needed_good_blk_size;

    // ---- Members, in declaration order ----
    UL m_dev_blocks;
    UL m_img_blocks;
    UL m_die_avail_start;
    UL m_die_img_start;
    UL m_dev_avail_size;
    UL m_die_avail_end;
    UL m_die_img_end;
    UL m_pages_per_block;
    UL m_page_size;
    UL m_data_words;
    UL m_spare_size;
    UL m_full_page_size;
    UL m_mainarea_sz_bytes;
    UL m_spare_sz_bytes;
    UL m_page_bytes;
    UL m_page_sz_bytes;
    UL m_dev_word_size;
    uint8_t m_data_width;
    UL m_prog_spare;
    UL m_blk_bad_max;
    UL m_needed_good_blk_start;
    UL m_needed_good_blk_size;
    bool m_is_initialized;
    FlashProgAPI* m_flashapi_p;
    BadBlkTable* m_bad_blk_table[MAX_SOCKET_NUM];
    UL* m_bad_blk_scratch;
    UL m_bad_blk_listed[MAX_SOCKET_NUM];
    UL m_bad_blk_found[MAX_SOCKET_NUM];
    UL m_bb_mark_offset;
    UL m_post_info_count;

    // The device's own factory bad-block mark as the algorithm reads it: its
    // spare word and its BBMarkPositionTable code.  The algorithm tells the
    // scheme after construction, before Initialize; a scheme's mark table
    // includes it unless the user names the mark word in its place
    // (BBMarkTable.h).  NO_DEVICE_MARK: not told (a scheme
    // built without the algorithm).
    enum : UL { NO_DEVICE_MARK = 0xFFFFFFFFu };
    void DeviceMarkSet(UL word, uint16_t code) {
        m_dev_mark_word = word;
        m_dev_mark_code = code;
    }
    UL m_dev_mark_word = NO_DEVICE_MARK;
    uint16_t m_dev_mark_code = 0;

    // Set by a scheme whose layout serves a bad block 0 (its first block
    // found by a search for the first good one): the power-up check then
    // does not fail a socket for it.
    bool m_serves_bad_block0 = false;

    // Set by a composite scheme on a scheme it owns, before that scheme's
    // Initialize: the owner checks block 0 and the required good block area
    // at power-up in the device's block numbers, so where the inner scheme's
    // numbers are not the device's (an area that starts further in) it reads
    // no required area and does not take its own block 0 for the device's.
    bool m_owner_checks_blocks = false;
    // Set by the owner before it hands on the power-up: the DUTs its own
    // check has reported already, which this scheme's base check does not
    // report again.
    unsigned m_owner_reported = 0;

protected:
    // The k-th good block at or after start on one DUT, for block = start + k
    // (the walk both skip translations share).  64-bit so that it cannot wrap.
    uint64_t SkipWalk(int dut, UL block, UL start) const;
    // Raises through the host (no message when text is null).
    void Raise(unsigned code, int line, const char* file, const char* text) const;

private:
    void ReleaseLists();

    // Entries each list was allocated with (m_blk_bad_max + 1, never more
    // than the device can report).
    UL m_bad_blk_entries;
};

typedef BadBlockMgr::QueryFn BBSchemeQueryFn;
typedef BadBlockMgr::CtorFn BBSchemeCtorFn;

// Owner of a scheme built by a factory: DeleteObj when it goes.
struct BBMgrDeleter {
    void operator()(BadBlockMgr* p) const {
        if (p) p->DeleteObj();
    }
};
typedef std::unique_ptr<BadBlockMgr, BBMgrDeleter> BBMgrPtr;

// Scheme work arrays and page buffers from host memory are held in a
// HostBuffer (HostBuffer.h), which releases them also on a raise.
