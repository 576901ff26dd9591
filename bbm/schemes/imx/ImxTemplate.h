// The partition and on-flash table template of the i.MX NAND flash
// controller schemes.
//
// Up to 16 partitions ("QMP Partition 1 Start" .. "QMP Partition 16
// Length") are laid out by the QMP partition engine with three changes: a
// block outside every partition translates to itself, only the partitions
// up to the highest used one are visited, and the shortage line names the
// DUT.  With tables on, the last used partition is the table partition: job
// block D - 1 (the table block) goes to its highest good block that none of
// the partition's other written job blocks (the mirror, its data) keeps, and
// the scheme generates the socket's bad-block table page there.  At the next
// power-up the algorithm reads the pages the scheme names (BBMARK_TABLE);
// a socket whose page carries a table with a good code takes its bad
// blocks from it instead of from the factory marks.
//
// The four scheme classes differ by a row of ImxStyle (the variant) and by
// the table page they generate (their PageDataGet and TableBytes):
//   IMX35   "Bbt0"/"1tbB" pages with NFC Reed-Solomon parity, "BBT Enabled"
//   IMX25   the same code, table partition of four blocks, always on
//   IMX28   DBBT and FCB boot control blocks, no table partition
//   IMX_ECC one "Bbt0" page with two Hamming codes, always on
// The NFC partition schemes without i.MX boot structures use it too:
//   MECC    the IMX35 pages in the two top job blocks, read back the same way
//   IECC    partitions only; the device's internal ECC from a given block on
//   DAVINCI partitions 1 and 2 boot partitions kept in place, a boot-image
//           signature check
#pragma once

#include <cstdint>

#include "HostBuffer.h"
#include "qmp/QmpEngine.h"

enum ImxVariant { IMX_V35, IMX_V25, IMX_V28, IMX_VECC, IMX_VMECC, IMX_VIECC, IMX_VDAVINCI };

struct ImxStyle {
    ImxVariant variant;
    const QmpStyle* qmp;     // the engine's row: settings, checks, shortage line
    const char* file;        // source file text of the scheme's raises
    const char* banner;      // "%s %s" build date and time (and E, debug level when reads_bbt_enabled)
    bool reads_bbt_enabled;  // "BBT Enabled" read; else tables always on
    UL debug_default;        // debug level when "Debug Messages in Eventlog" is absent
    bool length_check;       // "Partition length exceeds ..." checked
    const char* length_msg;
    const char* table_short_fmt;  // failure of the table partition (bad, index, DUT)
    UL table_blocks;              // job blocks of the table partition remapped (0: none)
    UL preprog;                   // GetNumBlocksPreProg
    const char* preprog_fmt;
    bool print_always;            // BadBlocksReadNotify prints the maps at any debug level
    // Name in the scan's trace lines ("<name>- Searching BB-tbl ...").
    const char* trace_name = "GMPF_NFC_BBT_ECC";
    // "BBT Enabled" (with reads_bbt_enabled) has no default: a missing
    // setting is refused.
    bool bbt_enabled_mandatory = false;
    // A setting of the scheme's own shown in the banner in place of "BBT
    // Enabled" (null: none), mandatory or with its default.
    const char* own_setting = nullptr;
    bool own_setting_mandatory = false;
    UL own_setting_default = 0;
};

// The engine row of the NFC partition schemes: "QMP Partition 1 Start" to
// "QMP Partition 16 Length" in blocks, used partitions numbered without
// holes, a block outside every partition on itself, every block out of
// the job and then the used partitions' data blocks in, no mark table.
constexpr QmpStyle ImxPartitionQmp(const char* file) {
    return QmpStyle{
        file,
        "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length",
        1, 16, nullptr, nullptr, 0, false,
        "Not enough blocks in partition %d on DUT%d \n", false, true,
        QMP_EXCLUDE_ALL_THEN_DATA, QMP_COMMIT_NONE,
        {QMP_MARK_NONE, 0, 0, 0, 0, {0}, {0}, false, false, 0},
    };
}

class BBMgr_GMPF_NFC_BBT_ECC : public BBMgr_QmpEngine {
public:
    BBMgr_GMPF_NFC_BBT_ECC(const ImxStyle& imx, BBMGR_SCHEME_CTOR_PARAMS);
    ~BBMgr_GMPF_NFC_BBT_ECC() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(UL block, UL* phys) override;
    UL NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    unsigned short* GetSpecialBBmark() override { return m_mark.get(); }
    UL GetNumBlocksPreProg() override { return m_imx.preprog; }
    UL GetPreProgBlock(UL index, UL* phys) override;
    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return 4; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** buffers) override;
    int BB_GetBadBlockInfo(uint8_t* info) override;

    // The template's own members.
    void PrintPartitionTable(int s, int partition);
    void PrintMappedBlocks(int s);
    void SwapEndianBuff(uint8_t* buffer, UL length);
    void Flexmemcpy(uint8_t* dst, uint8_t* src, UL words, uint8_t width);
    // A page as the scan read it (16-bit words) into the page bytes.
    void ReadPortCopy(uint8_t* dst, const uint16_t* words, UL count);

    UL OwnSetting() const { return m_own_setting; }
    // Device block of the socket's table at the last scan (kNoTable: none).
    enum : UL { kNoTable = 0xFFFFFFFFu };

protected:
    const char* ShortageFormat(UL index, UL bad, UL reserve) const override;
    // After the maps of a power-up are built, before they are printed.
    virtual void MapsBuilt() {}
    // Whether DUT s lists `block` bad.
    bool ListedBad(int s, UL block) const;
    // A job block of the table partition (not the table block) that keeps
    // its own device block gets no data on a socket listing that block bad;
    // call after the page's data are chosen.
    void KeepTablePartitionOffBadBlocks(UL block, DATA_MODE_E& mode, uint8_t** data);
    // Job block `block` is not written on a socket that lists the device
    // block it translates to bad: that socket's page is dropped (the data
    // goes per socket).  Answers the sockets dropped, bit s for DUT s.
    unsigned DropListedBad(UL block, DATA_MODE_E& mode, uint8_t** data);

    // The table page layout of a class: where table byte u lies in the page
    // (kNoTableByte past the table area), and whether the page the scan
    // copied into `page` carries a table of the class with a good code.
    enum : UL { kNoTableByte = 0xFFFFFFFFu };
    virtual UL TableByteOffset(UL u) const = 0;
    virtual bool TablePageValid(const uint8_t* raw, const uint8_t* page) const = 0;
    // Table bytes the page holds, for the check of the device's block count.
    virtual UL TableCapacityBlocks() const = 0;

    void Log(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void Debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    // A socket report whose answer 0 ends the power-up.
    void Report(int s, UL address, UL data);
    bool Active(int s) const;

    uint8_t* TablePage(int s) const { return m_table_page[s]; }
    uint8_t* TableInfo() const { return m_bb_info; }
    bool TableOn() const { return m_bbt_enabled == 0; }

    const ImxStyle& m_imx;
    UL m_bbt_enabled = 0;
    UL m_own_setting = 0;
    UL m_debug_level = 1;
    int m_num_partitions = 0;
    int m_bbt_index = -1;
    UL m_bbt_block[MAX_SOCKET_NUM] = {kNoTable, kNoTable, kNoTable, kNoTable};
    bool m_stop = false;  // a report of this power-up was answered 0

private:
    void CheckPartitions();
    void SetFlags();
    void BuildMarkTable();
    bool MapTablePartition(int s);
    UL KeptTableBlock(const Partition& t, UL k) const;

    HostBuffer m_page_buf[MAX_SOCKET_NUM];
    uint8_t* m_table_page[MAX_SOCKET_NUM] = {};
    HostBuffer m_bb_info_buf;
    uint8_t* m_bb_info = nullptr;
    BBMarkTable m_mark;
};
