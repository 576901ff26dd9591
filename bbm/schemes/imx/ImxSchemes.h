// The i.MX scheme classes on the partition and table template.
#pragma once

#include "imx/ImxTemplate.h"

// "Bbt0" / "1tbB" table pages in the controller's raw sector layout: four
// 528-byte sectors (512 data bytes, 16 spare bytes), each closed by the
// NFC Reed-Solomon parity of its bytes 0 to 518; the table runs through the
// data parts of the sectors, signature and version at bytes 512 to 516.
class ImxRsTableScheme : public BBMgr_GMPF_NFC_BBT_ECC {
public:
    ImxRsTableScheme(const ImxStyle& imx, BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_GMPF_NFC_BBT_ECC(imx, BBMGR_SCHEME_CTOR_ARGS) {}
    void Initialize() override;

    // The parity of sector 0 of an all-0xFF table page carrying the pattern.
    static const uint8_t kTableConstant[9];
    static const uint8_t kMirrorConstant[9];

protected:
    UL TableByteOffset(UL u) const override;
    bool TablePageValid(const uint8_t* raw, const uint8_t* page) const override;
    UL TableCapacityBlocks() const override;
    // Sectors that carry table bytes (IMX35 four, IMX25 one or two).
    UL TableSectors() const;
    // Fills the socket's page: 0xFF, pattern, version, the listed bad
    // blocks; checks the codec against the pattern's constant first.
    void BuildTablePage(int s, UL block, bool debug_to_log);
    // Page 0 of table job block `block` for every socket, per socket: all
    // pages erased, then each active socket's table page with the NFC
    // Reed-Solomon code of its first `coded` sectors.  A sector's code is
    // logged above debug level 0 (sector 0's above `first_log_level`).
    void RsTablePages(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, int coded, UL first_log_level);
};

class BBMgr_GMPF_NFC_IMX35_BBT : public ImxRsTableScheme {
public:
    explicit BBMgr_GMPF_NFC_IMX35_BBT(BBMGR_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_GMPF_NFC_IMX35_BBT>(p); }
    ~BBMgr_GMPF_NFC_IMX35_BBT() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;

private:
    // Page 0 of the table block and of its mirror, per socket.
    void TablePages(UL block, UL page, DATA_MODE_E& mode, uint8_t** data);
};

class BBMgr_GMPF_NFC_IMX25_BBT : public ImxRsTableScheme {
public:
    explicit BBMgr_GMPF_NFC_IMX25_BBT(BBMGR_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_GMPF_NFC_IMX25_BBT>(p); }
    ~BBMgr_GMPF_NFC_IMX25_BBT() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
};

// One "Bbt0" page in the image's last block with the controller's two
// Hamming codes; the image must carry the page.
class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_GMPF_NFC_BBT_ECC {
public:
    explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(BBMGR_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_GMPF_NFC_IMX_ECC_BBT>(p); }
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;

protected:
    UL TableByteOffset(UL u) const override;
    bool TablePageValid(const uint8_t* raw, const uint8_t* page) const override;
    UL TableCapacityBlocks() const override;
    // Byte of the signature: a quarter of the main area's words.
    UL SignatureAt() const { return m_page_size / 4; }
};

// i.MX28 boot control blocks: the image's FCB (page 0 of block 0) checked,
// the DBBT (job blocks 4 to 7) completed with each socket's bad blocks; no
// table partition.
class BBMgr_GMPF_NFC_IMX28_BBT : public BBMgr_GMPF_NFC_BBT_ECC {
public:
    explicit BBMgr_GMPF_NFC_IMX28_BBT(BBMGR_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_GMPF_NFC_IMX28_BBT>(p); }
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;
    void PageDataGet(UL block, UL page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BB_TableGetNumPages() override { return 20; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** buffers) override;

protected:
    UL TableByteOffset(UL) const override { return kNoTableByte; }
    bool TablePageValid(const uint8_t*, const uint8_t*) const override { return false; }
    UL TableCapacityBlocks() const override { return 0; }

private:
    void CheckFcb(UL block, UL page, const uint8_t* image);
    // The FCB checksum, with its debug lines.
    void CheckSum32(const uint8_t* page, uint8_t out[4]);
    bool m_once = true;
};
