// StdNand: the parameterised NAND algorithm.  One object per device
// definition; it owns the FPGA driver and the selected bad-block scheme.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlgorithmTypes.h"
#include "BBTypes.h"
#include "DeviceRecords.h"
#include "FlashAlg64.h"
#include "BadBlockMgr.h"
#include "ImagePageInfo.h"
#include "NANDAPI.h"

// Super-Boost is not to be used (set by Initialize, never cleared).
extern bool bDisable_SB;
// Mark position table for 16-bit devices with fewer than 1024 main words.
extern unsigned short default_BBmark_16bitsmallpage[33];
// Display names of "Verify After Programming" and "Verify Level".
extern const char* strSFVerfiyAfterProg;
extern const char* strSFVerfiyLevel;

#define STDNAND_FILE "..\\stdnand"

class StdNand : public FlashAlg64 {
public:
    // Obsolete parameter set without pins.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, UL dieAvailStart,
            UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize, bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize,
            bool use8BitMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t dieAvailStart,
            uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize,
            bool use8BitMarking);

    // Builds the object in an aligned buffer of the facade; 0 when building
    // failed without a host to raise through.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd, UL devAvailSize,
                              bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, UL dieAvailStart, UL dieImgStart, UL dieAvailEnd, UL dieImgEnd,
                              UL devAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, UL dieAvailStart, UL dieImgStart,
                              UL dieAvailEnd, UL dieImgEnd, UL devAvailSize, bool use8BitMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                              AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t dieAvailStart, uint64_t dieImgStart,
                              uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize, bool use8BitMarking);

    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}
    // Objects built outside the pool (derived algorithms) use the heap.
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* p) { ::operator delete(p); }

    ~StdNand() override;

    // ---- The VaskAlgorithm table ----
    void Initialize() override;
    AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    OP_RESULT_E BlankCheck() override;
    OP_RESULT_E Erase() override;
    OP_RESULT_E Protect() override;

    // ---- The AlgImagePaging table ----
    using FlashAlg64::Program;
    using FlashAlg64::Verify;
    using FlashAlg64::Read;
    using FlashAlg64::EraseBlock;
    OP_RESULT_E Program(ImagePageInfo& info) override;
    OP_RESULT_E Verify(ImagePageInfo& info) override;
    OP_RESULT_E VerifySecProt() override;
    OP_RESULT_E Read(ImagePageInfo& info) override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
    OP_RESULT_E ReadSecProt() override;
    // StdNand's own operations, in table order; a device-specific algorithm
    // derived from StdNand replaces single steps through them.
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(UL block, UL* dieBlocks, UL page);
    virtual int EraseBlock(UL block, UL* dieBlocks, UL* deviceBlocks);
    virtual int ProgramBlock_Std(ImagePageInfo& info, UL block, UL* dieBlocks);
    virtual int ProgramBlock_SM(ImagePageInfo& info, UL block, UL* dieBlocks);
    virtual int VerifyBlock_Std(ImagePageInfo& info, UL block, UL* dieBlocks);
    virtual int VerifyBlock_SM(ImagePageInfo& info, UL block, UL* dieBlocks);
    virtual OP_RESULT_E PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& info);
    virtual int VerifyOTP(ImagePageInfo& info);
    virtual int ReadOTP(ImagePageInfo& info);
    virtual int BlockNumTranslate(UL block, UL* phys, UL* dieBlocks, UL* dieIndex);
    virtual unsigned char MisCompare(AlgorithmTypes::DEV_OP_E op, unsigned char mask, UL address,
                                     unsigned short data);
    virtual bool CheckDieExist(UL die, UL* dieOfDut);
    virtual bool SwitchToDie(UL die, UL* dieOfDut);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int n);

    // ---- Initialisation, access primitives, bad-block scan, power, marking ----
    // Initialisation.
    void InitAPIParams(NAND_API_PARMS* parms);
    // Nonzero: the device's on-chip ECC is expected on for the block.
    unsigned char QueryExpOnChipECCState(int block);
    void SetChipECC(unsigned char state);

    // Raises unless Initialize has built the driver and the scheme; true
    // when it has.
    bool RequireInitialized(unsigned short line);

    // Device access primitives.
    bool SetDutsState(UL wanted);
    // 0 = address phase done, 1 = stop.
    int BlkAddSet(unsigned char cmd, bool readMode, UL block, UL* dieBlocks, UL page, UL timeout, bool rowOnly);
    int BlkAddSet(unsigned char cmd, bool readMode, UL block, UL page, UL timeout, bool rowOnly);
    // 0 = done, nonzero = failed.
    int ResetDevice();
    int ResetDie();
    // 0 = ready or go on, 1 = stop.
    int BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, int address, bool report);
    void GenerateDevAddr(const UL* dieBlocks, UL page, UL* out);
    UL DeviceAddrCompute(UL block, UL page);
    void PageProgramGang(const unsigned char* data, UL words);
    void PageProgramSet(const unsigned char* const* data, UL words);
    // 0 = done, 1 = the host asked to stop, 2 = the address set-up failed.
    unsigned char PageProgramDut(int dut, UL block, UL* dieBlocks, UL page, unsigned char* data, UL words);
    int DisableAllDutsExcept(int dut, bool taken[MAX_SOCKET_NUM]);
    void EnableDutsExcept(int dut, const bool taken[MAX_SOCKET_NUM]);
    static int GetSocketEnumFromWord(unsigned short socket);
    unsigned char CheckDutlife(BadBlockMgr::DATA_MODE_E mode, const unsigned char* const* data);

    // Bad-block scan and the image mark check.
    int BadBlockMemUpdate(unsigned char* info);
    unsigned char SpecialBBmarkCompare(unsigned short* table);
    void CheckImageBadBlkmark(UL words, unsigned char** data, BadBlockMgr::DATA_MODE_E mode, UL block, UL page,
                              unsigned short* table, const ImagePageInfo& window);
    static bool PageFromWindow(const ImagePageInfo& window, const unsigned char* page);
    void NoteSchemeMarkPage(const ImagePageInfo& window, BadBlockMgr::DATA_MODE_E mode, unsigned char* const* data);
    void AddNewBadBlocksToTable(unsigned char* info);
    bool IsBlockBad(UL dut, UL block);

    // Power and identification.
    bool IDCheckLoop(int count);

    // Marking and filling of bad blocks.
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    void SetBadBlockMarks();

    // ---- Erase, blank check, program, verify, read, Super-Boost, OTP ----
    OP_RESULT_E EraseFullDevice();
    OP_RESULT_E EraseUsingBBM();
    OP_RESULT_E BlankCheck_Std();
    OP_RESULT_E BlankCheck_SM();

    OP_RESULT_E Program_Std(ImagePageInfo& info);
    OP_RESULT_E Program_SM(ImagePageInfo& info);
    int CheckBlockFreePages(ImagePageInfo& info, UL block);
    bool SkipPageAsFree(UL block, UL page);
    int CheckPageFree(const unsigned char* data, UL block, UL page, unsigned short words);
    // Refuses a window whose blocks beyond the scheme's program count hold
    // data (they would be dropped without a word).
    void CheckImageFitsScheme(ImagePageInfo& info, UL progBlocks, UL flagOffset);
    // Forgets the free-page information of an earlier image.
    void FreePageInfoReset();

    OP_RESULT_E Verify_Std(ImagePageInfo& info);
    OP_RESULT_E Verify_SM(ImagePageInfo& info);
    int PageVerifyGang(UL block, UL page, const unsigned char* data, UL words);
    int PageVerifySet(UL block, UL page, const unsigned char* const* data, UL words);
    unsigned short ProcessVerifyBitFail(UL block, UL page, unsigned short failMask, int counts[MAX_SOCKET_NUM]);
    void GetDutsValue(unsigned short values[MAX_SOCKET_NUM]);
    // Loads a page into the devices' data registers for a compare or a
    // read: 0 done, 2 the host stopped a command or status wait.
    int LoadPageForRead(UL block, UL* dieBlocks, UL page, bool noInterrupts);

    OP_RESULT_E PV_SB(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    int SB_Seek(uint64_t position, int& fillLevel, int& requiredLevel, int& unused, UL& readAddress);
    int CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& pseudo);

    // First address (bus words) and size of a sector of the device's table.
    bool SectorGeometry(UL sector, uint64_t& first, uint64_t& size);

    // Page program whose status has not been read yet: the address its
    // failure is reported with.
    bool m_bProgPending = false;
    bool m_bProgPendingSM = false;  // started by the page state machine
    UL m_ProgPendingAddr = 0;

    // Returns the module-wide state of this file to its load-time values.
    static void ResetModuleState();

public:
    // ---- Members, in declaration order ----
    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_nand_api_p;
    UL m_AleStyle;
    UL m_DevBlocks;
    UL m_ImgBlocks;
    UL m_BlkBadMax;
    uint64_t m_DieAvailStart;
    uint64_t m_DieImgStart;
    uint64_t m_DevAvailSize;
    uint64_t m_DieAvailEnd;
    uint64_t m_DieImgEnd;
    UL m_StartBlock;
    uint64_t m_SBStreamPos;
    NAND_OTP_Info* m_otp_info_p;
    UL m_PagesPerBlock;
    UL m_PageMainSize;
    UL m_PageSpareSize;
    UL m_PageWords;
    UL m_PageBytes;
    UL m_read_timeout;
    UL m_reset_timeout;
    UL m_SMWaitStates;
    UL m_ErrBitsPerPage;
    UL m_ErrBitsSetting;
    UL m_BlkErrBitsLeft[MAX_SOCKET_NUM];
    PIN_NAME_E m_pinCE;
    PIN_NAME_E m_pinWE;
    PIN_NAME_E m_pinOE;
    PIN_NAME_E m_pinALE;
    PIN_NAME_E m_pinCLE;
    PIN_NAME_E m_pinSE;
    const char* m_BBFeatureName;
    uint16_t m_DefaultBBMarkCompMask;
    uint16_t m_ReadyBit;
    uint8_t m_DataWidth;
    UL m_BadBlkmarkOffset;
    uint16_t m_BBMarkCompMask;
    uint8_t m_VerifyStep;
    bool m_bUse8BitBadBlockMarking;
    bool m_bLegacyCEAdapter;
    bool m_bCheckBBMarkInData;
    bool m_bSchemeReady;
    bool m_bVerifyAfterProg;
    bool m_bResetBeforeProg;
    bool m_bResetBeforeRead;
    bool m_bForceOTPBlankCheck;
    bool m_bReadChangedBBInfo;
    bool m_bProgPassed;
    BadBlockInfo* m_PrimaryBadBlockInfo_p;
    BadBlockInfo* m_SecondaryBadBlockInfo_p;
    bus::Reg16 m_DutRegs[MAX_SOCKET_NUM];
    int m_NewBadResult;
    UL* m_NewBadCounts_p;
    UL** m_NewBadLists_p;
    unsigned char* m_MarkPage_p;
    int m_MarkPageCount;
    unsigned char* m_BBInfoAtPowerUp_p;
    // Per device block, the DUTs on which this power-up's programs put a page
    // of the scheme's own (not the image window's) on a page the bad-block
    // scan reads; the device blocks of the block being programmed.
    BadBlockInfo* m_SchemeMarkPages_p;
    UL m_ProgDeviceBlocks[MAX_SOCKET_NUM];
    UL m_DisabledDuts;
    NandDieInfo* m_die_info_p;
    uint8_t m_FirstProgFlags;
    UL m_BBHandlingType;
    bool m_bFill00InitialBB;
    unsigned char* m_pPageFreeStatus;
    uint16_t* m_pBlockLastFreeSpaceBgnPage;
    bool m_bSkipFreePages;
    bool m_bSkipLastFreeSpace;
    UL m_uSdelayBusyPoll;
    BB_MARK_STYLE_E m_BBMarkStyle;
    UL m_BBDetection;
    unsigned char* m_PreProgDone_p;
    uint8_t m_OnChipECCState;
    bool m_bHardwareECC;
    bool m_bNoSafetyIDCheck;
    UL m_ExtraIDCount;
    uint16_t m_ExtraID[10];

    // Chip enable of the current die, and one command or address cycle on
    // every active DUT.
    void ChipEnableHigh();
    void ChipEnableLow();
    void Cmd(unsigned char c);
    void Addr(unsigned char a);

protected:
    void CtorInit();

    // Set when a constructor check failed while no host was registered to
    // raise through; CreateObj then refuses the object.
    bool m_bCtorFailed;

private:
    void CommonInit(DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                    uint64_t dieAvailStart, uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd,
                    uint64_t devAvailSize, bool use8BitMarking);
    void AdapterCheck();
    void ReleaseHeld();

    // Helpers of initialisation, access, scan, power and marking.
    UL NumDies() const;
    // One address cycle with its own byte per DUT.
    void AddrCycle(uint16_t values[MAX_SOCKET_NUM]);
    // The ID read command (twice on devices that need it).
    void IdCommand();
    // Raises an error through the host with a formatted message.
    void RaiseFmt(unsigned code, unsigned short line, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void BuildScheme();
    void DestroyDriverAndScheme();
    // Gives the lists of new bad blocks back to the scheme that handed them
    // out and forgets them.
    void HandBackNewBadLists(BadBlockMgr* scheme);
    // The scheme report of the power-up, from the scanned information.
    void ReportScanToScheme();
    void ReadSettings();
    void DecideSuperBoost();
    // Safety ID check of one block during the scan: the DUTs that failed it
    // (0 when all passed); *stop set when the host ended the operation.
    unsigned char ScanIdCheck(UL block, bool* stop);
    // Page read set-up during the scan; false when it failed.
    bool ScanReadPage(UL block, UL* dieBlocks, UL page);
    void ScanTable();
    void ScanPageCheck();
    // The default scan of every block; *timedOut set when a read did not
    // become ready.  Nonzero = the scan failed.
    int ScanDefault(unsigned char* info, UL markOffset, bool swapBytes, bool* timedOut);
    // Mismatch mask of the mark words of the page just read.
    unsigned char ReadMarkMask(bool swapBytes);
    // "1, " for DUT 3 to "4, " for DUT 0, for the DUTs in the mask.
    static void AppendSocketList(char* text, size_t size, unsigned mask);

    // The devices were scanned since the last power-up began: the bad-block
    // information holds their bad blocks.
    bool m_bScanDone = false;
    // The die record built when the definition has no die table.
    NandDieInfo m_OwnDieInfo;
    // The limit and the mark position of the definition, from which every
    // Initialize applies the settings and the scheme afresh.
    bool m_bInitDefaultsKept = false;
    UL m_InitBlkBadMax = 0;
    UL m_InitMarkOffset = 0;
    template <typename... A>
    static StdNand* Build(A... args);
};

// Data-cache flush over an address range and the 512-byte page count; kept
// for derived algorithms, no caller here.
void StdNandCacheFlush(const void* begin, size_t length);
UL GetNum512bPages(UL n);
