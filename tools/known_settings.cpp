// Every setting name the module and its bad-block schemes look up, with the
// values each accepts.  The runner refuses a name that is not here (unless
// --unchecked-settings), so a scheme that reads a setting of its own adds its
// name to this table, in its family's section, in the same change; the
// runner test that runs a job with every registered scheme fails on a name
// the module asks for that is missing here.
#include "settings_input.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "geometry.h"

namespace nandjob {

namespace {

std::vector<KnownSetting> BuildKnown() {
    using K = KnownSetting;
    const Geometry g = ServedGeometry();
    std::vector<K> k = {
        // The NAND algorithm's own settings.  A value the algorithm would
        // ignore without a word (a bad-block allowance not below the device's
        // block count, a mark position beyond the spare area) is refused.
        {"BB: max allowed", K::kRange, 0, g.blocks - 1, {}},
        {"BB: mark position", K::kRange, 0, g.spare_bytes - 1, {}},
        {"BB: mark mask", K::kRange, 0, 0xFFFF, {}},
        {"Check BB Marker In DataFile", K::kNumber, 0, 0, {}},
        {"Error bits allowed in one page", K::kRange, 0, 14, {}},
        {"Force OTP Blank Check", K::kNumber, 0, 0, {}},
        {"Bad block handling type", K::kScheme, 0, 0, {}},
        {"Fill00 to Initial BB", K::kNumber, 0, 0, {}},
        {"Verify After Programming", K::kChoice, 0, 0, {0, 1}},
        {"Verify Level", K::kChoice, 0, 0, {10, 25, 50, 100}},
        {"Skip Free Pages", K::kNumber, 0, 0, {}},
        {"Skip Last Free Space", K::kNumber, 0, 0, {}},
        {"bad block detection", K::kNumber, 0, 0, {}},
        {"forcely close safety ID check", K::kNumber, 0, 0, {}},
        {"Hardware ECC", K::kChoice, 0, 0, {0, 1}},
        {"Disable Super-Boost", K::kNumber, 0, 0, {}},
        {"extra ID: check extra IDs", K::kRange, 0, 10, {}},
        {"Fill bad block with zero", K::kChoice, 0, 0, {0, 1}},
        {"Bad Block Flag Type", K::kNumber, 0, 0, {}},
        {"Special BB flag", K::kNumber, 0, 0, {}},
        // The load module's.
        {"Debug Messages in Eventlog", K::kNumber, 0, 0, {}},
        // The scheme framework's and the base schemes' ("None", "Skip Bad
        // Blocks", "Qualcomm MSM6100 style").
        {"Required good block area: Start block", K::kNumber, 0, 0, {}},
        {"Required good block area: Number of blocks", K::kNumber, 0, 0, {}},
        {"Spare area", K::kNumber, 0, 0, {}},
        {"RBA area: Start block", K::kNumber, 0, 0, {}},
        {"RBA area: Number of blocks", K::kNumber, 0, 0, {}},
        {"UBA area: Start block", K::kNumber, 0, 0, {}},
        {"Bad Block Marker Offset", K::kNumber, 0, 0, {}},
        // Scheme families add their sections below.
        // The skip family.
        {"Bad Block Mark Masks", K::kNumber, 0, 0, {}},
        {"Blocks of Private Area", K::kNumber, 0, 0, {}},
        {"BBM RB: Read Bad Blocks", K::kNumber, 0, 0, {}},
        {"BBM RB: Move Read Blocks", K::kNumber, 0, 0, {}},
        {"BBM RB: Read Chip Blocks From", K::kNumber, 0, 0, {}},
        {"BBM RB: Total Read Blocks", K::kNumber, 0, 0, {}},
        {"BBM RB: BB Mark Style", K::kNumber, 0, 0, {}},
        {"BBM RB: BB Mark Location", K::kNumber, 0, 0, {}},
        {"Special partition end block", K::kNumber, 0, 0, {}},
        // The QMP family (numbered partition settings are added below).
        {"Special BB Mark Valid", K::kNumber, 0, 0, {}},
        {"BBM location Page within Block", K::kNumber, 0, 0, {}},
        {"BBM location Pages", K::kNumber, 0, 0, {}},
        {"BBM location in Main Area", K::kNumber, 0, 0, {}},
        {"BBM bytes in Main Area", K::kNumber, 0, 0, {}},
        // The Icera layouts.
        {"ICERA: Header Copies", K::kNumber, 0, 0, {}},
        {"ICERA: Max BB in Header Area", K::kNumber, 0, 0, {}},
        {"ICERA: Boot Code Blocks", K::kNumber, 0, 0, {}},
        {"ICERA: Boot Code Copies", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem Start Block", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 2nd Partition Start Block", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 3rd Partition Start Block", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 4th Partition Start Block", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 5th Partition Start Block", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 1st Partition Blocks", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 2nd Partition Blocks", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 3rd Partition Blocks", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 4th Partition Blocks", K::kNumber, 0, 0, {}},
        {"ICERA: Filesystem 5th Partition Blocks", K::kNumber, 0, 0, {}},
        // The EFS layouts.
        {"EFS: Device Start block", K::kNumber, 0, 0, {}},
        {"EFS: Image Start block", K::kNumber, 0, 0, {}},
        {"EFS: Boot/Code Partition Size", K::kNumber, 0, 0, {}},
        // The NFC partition schemes (MPF IECC, MPF - Davinci).
        {"Internal ECC Starting Block #", K::kNumber, 0, 0, {}},
        {"Kernel Block #", K::kNumber, 0, 0, {}},
        // Reserved-area table schemes.
        {"HiFFS Version", K::kNumber, 0, 0, {}},
        {"BootCode SizeBlock", K::kRange, 0, 8, {}},
        {"Trv: Manufactory ID", K::kRange, 0, 0xFF, {}},
        {"Trv: Device ID", K::kRange, 0, 0xFF, {}},
        {"Trv: Number of Reserved blocks", K::kRange, 0, g.blocks, {}},
        {"Trv: Next Block of Reserved Area", K::kRange, 0, g.blocks, {}},
        {"Trv: Data Swap Mode", K::kNumber, 0, 0, {}},
        {"Max Error Bits Per Block", K::kNumber, 0, 0, {}},
        {"No Error Bits Area: Start Block", K::kNumber, 0, 0, {}},
        {"No Error Bits Area: Num Blocks", K::kNumber, 0, 0, {}},
        // i.MX controller schemes (with the partition settings below).
        {"BBT Enabled", K::kChoice, 0, 0, {0, 1}},
        // Monahans relocation tables and the boot-ROM form.
        {"MON: Number of Reserved blocks", K::kNumber, 0, 0, {}},
        {"MON: Next Block of Reserved Area", K::kNumber, 0, 0, {}},
        {"MON: Force filling FF to reserved bad block tables", K::kNumber, 0, 0, {}},
        {"ECC Byte Swap Enable", K::kNumber, 0, 0, {}},
        {"OMAP ECC Block Cnt", K::kNumber, 0, 0, {}},
        {"Reserved block direction", K::kNumber, 0, 0, {}},
        // FlashFX Pro 4.1 header spare areas.
        {"ECC1 store from", K::kNumber, 0, 0, {}},
        {"ECC2 store from", K::kNumber, 0, 0, {}},
        {"Block Status Position", K::kNumber, 0, 0, {}},
        {"FlashFX: Header ECC", K::kNumber, 0, 0, {}},
        {"ECC store from", K::kNumber, 0, 0, {}},
        // X-Loader partitions with a FlashFX Pro 3.0 area.
        {"TI Parition: 1st Image Start Block", K::kNumber, 0, 0, {}},
        {"TI Partition: 2nd Image Start Block", K::kNumber, 0, 0, {}},
        {"TI Partition: FS Image Start Block", K::kNumber, 0, 0, {}},
        {"TI Partition: 1st Image Code Size (blocks)", K::kNumber, 0, 0, {}},
        {"TI Partition: 2nd Image Code Size (blocks)", K::kNumber, 0, 0, {}},
        // FlashFX Pro 3.3 and Tera.
        {"Serial Number", K::kNumber, 0, 0, {}},
        // Composite schemes with a FlashFX Pro 4.1 area.
        {"MONFX41_MIX: Monahans blocks", K::kNumber, 0, 0, {}},
        // Layout schemes (Drelvik, Varlow, QOR, Orlenti, paired-block skip).
        {"device blocks offset", K::kNumber, 0, 0, {}},
        {"VMP: BootCode Parition MaxBB", K::kNumber, 0, 0, {}},
        {"VMP: Tokens Parition MaxBB", K::kNumber, 0, 0, {}},
        {"VMP: Tokens Parition Physical Block starts", K::kNumber, 0, 0, {}},
        {"VMP: OS Image Parition Physical Block starts", K::kNumber, 0, 0, {}},
        {"# of Allowable Bad Blocks in Boot Area", K::kNumber, 0, 0, {}},
        {"Orlenti_Skip: Boot and DMSS Size (in blocks)", K::kNumber, 0, 0, {}},
        {"Orlenti_Skip: Data 1 Size (in blocks)", K::kNumber, 0, 0, {}},
        {"Orlenti_Skip: Data 2 Size (in blocks)", K::kNumber, 0, 0, {}},
        {"SPWT:Table Partition Start Block", K::kNumber, 0, 0, {}},
        {"SPWT:Table Partition Block Number", K::kNumber, 0, 0, {}},
        {"SPWT:Data Partition Start Block", K::kNumber, 0, 0, {}},
        {"SPWT:Free Block Numer", K::kNumber, 0, 0, {}},
        // The GBBM family (GBBM2, GBBM2 XSR, GBBM v2.2, ADI XSR; numbered
        // partition settings below).
        {"Unlocked area: Start block", K::kNumber, 0, 0, {}},
        {"OS: Start block", K::kNumber, 0, 0, {}},
        {"OS: Number of blocks", K::kNumber, 0, 0, {}},
        {"LPCB location in image file", K::kNumber, 0, 0, {}},
        {"Partition Table Format start size", K::kNumber, 0, 0, {}},
        {"NumOfPartEntry", K::kRange, 0, 31, {}},
        {"EPIAID", K::kNumber, 0, 0, {}},
        {"EPIASize", K::kNumber, 0, 0, {}},
        {"EPIAInf1", K::kText, 0, 0, {}},
        {"EPIAInf2", K::kText, 0, 0, {}},
    };
    // Numbered settings: one name per number from `first` to `last`.  The
    // names live as long as the table.
    static std::deque<std::string> numbered_names;
    auto numbered = [&](const char* format, int first, int last) {
        for (int n = first; n <= last; ++n) {
            char name[96];
            std::snprintf(name, sizeof name, format, n);
            numbered_names.emplace_back(name);
            k.push_back({numbered_names.back().c_str(), K::kNumber, 0, 0, {}});
        }
    };
    for (const char* prefix : {"QMP", "IMP"}) {
        for (const char* field : {"Start", "End", "Length"}) {
            const std::string format = std::string(prefix) + " Partition %d " + field;
            numbered(format.c_str(), 1, 16);
        }
    }
    for (const char* field : {"ID", "Attribute", "Start", "Length"}) {
        const std::string format = std::string("Partition %d ") + field;
        numbered(format.c_str(), 1, 31);
    }
    k.push_back({"Murmexton2 - language cnt", K::kNumber, 0, 0, {}});
    // PocketMory partitions.
    for (const char* field : {"Start", "End", "Length", "Option"}) {
        const std::string format = std::string("PocketMory %d ") + field;
        numbered(format.c_str(), 1, 7);
    }
    static const char* const extra_id[] = {
        "extra ID: 1th ID value", "extra ID: 2th ID value", "extra ID: 3th ID value", "extra ID: 4th ID value",
        "extra ID: 5th ID value", "extra ID: 6th ID value", "extra ID: 7th ID value", "extra ID: 8th ID value",
        "extra ID: 9th ID value", "extra ID: 10th ID value",
    };
    for (const char* name : extra_id) k.push_back({name, K::kNumber, 0, 0, {}});
    // MediaTek FDM 4.x and 4.5 ("MTK File Trans format", "MTK NAND FDM 4.5")
    // and MTD partitions ("MTK_MTD_MP").
    for (const char* field : {"Start", "Size", "CodeFlag", "MFlag", "MRFlag", "Max blocks"}) {
        const std::string format = std::string("MTK Partition %d ") + field;
        numbered(format.c_str(), 1, 16);
    }
    k.push_back({"Version", K::kNumber, 0, 0, {}});
    k.push_back({"Feature set", K::kNumber, 0, 0, {}});
    // "YLK NAND Training".
    k.push_back({"Bad Block Table Size", K::kNumber, 0, 0, {}});
    k.push_back({"Bit Mask Table Size", K::kNumber, 0, 0, {}});
    // MediaTek style schemes ("MTK RUV/PA4/NO7 Style", its V306 and V310
    // forms): partitions numbered from 0.
    numbered("MTK Partition %d Start", 0, 0);
    numbered("MTK Partition %d Size", 0, 0);
    numbered("MTK Partition %d Attribute", 0, 15);
    numbered("MTK Partition %d Max Blks", 0, 15);
    static const char* const mtk_style[] = {
        "FMD Version", "ECC Version", "Map Table Offset", "Ex-Header Block", "Ex-Header Addr",
        "FielSystem Start Block", "FielSystem Start Physical Block", "FileSystem Physical number of Blocks",
        "Max Partitions", "MTK: Rmark pattern BI",
    };
    for (const char* name : mtk_style) k.push_back({name, K::kNumber, 0, 0, {}});
    k.push_back({"MTK: Rmark pattern", K::kText, 0, 0, {}});
    numbered("Partition %d Physical Start", 0, 31);
    numbered("Partition %d Data Size", 0, 31);

    // The partition schemes with a partition count, partitions numbered
    // from 0, attributes or page units (QMP v2.1, the QJW partition table,
    // "Skip with Partition style"), and their further settings.
    for (const char* field : {"Start", "End", "Length"}) {
        const std::string qmp = std::string("QMP Partition %d ") + field;
        numbered(qmp.c_str(), 0, 0);
        numbered(qmp.c_str(), 17, 63);
        const std::string smp = std::string("SMP Partition %d ") + field;
        numbered(smp.c_str(), 1, 28);
    }
    numbered("QMP Partition %d Attribute", 1, 16);
    // "Mixed style Multiple Partition".
    numbered("QMP Partition %d Style", 1, 16);
    numbered("QMP Partition %d maxBB", 1, 16);
    numbered("QMP Partition %d validpagecnt", 5, 16);
    static const char* const partition_settings[] = {
        "QMP Max Partitions", "QMP Data Offset", "BB Mark position", "SMP Partition Number",
        "SWP: Special Range Start Block", "SWP: Special Range End Block", "Castrel FileSystem Partition Length",
    };
    for (const char* name : partition_settings) k.push_back({name, K::kNumber, 0, 0, {}});
    // The multi-scheme partition layouts (with and without BCH-4 tables).
    for (const char* field : {"Start", "Length", "Size"}) {
        const std::string format = std::string("ALG_MBBS: Partition %d ") + field;
        numbered(format.c_str(), 0, 15);
    }
    numbered("ALG_MBBS: BBS %d partition", 0, 1);
    static const char* const mbbs_settings[] = {
        "MBBS BCH4: Blocks Group for U-Boot", "MBBS BCH4: BB-Table Init Version", "BB-Table location",
        "BB-Table reserved block number",
    };
    for (const char* name : mbbs_settings) k.push_back({name, K::kNumber, 0, 0, {}});
    return k;
}

}  // namespace

const std::vector<KnownSetting>& KnownSettings() {
    static const std::vector<KnownSetting> known = BuildKnown();
    return known;
}

}  // namespace nandjob
