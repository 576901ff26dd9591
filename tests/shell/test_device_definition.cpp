// The served device's records, the configuration and signature blocks, and
// the StdNand object built from the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "AdapterCatalogue.h"
#include "LoadModule.h"
#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "support/ModuleFixture.h"

namespace {

using testsupport::LoadedModule;

// Puts the bytes together with the highest first, so the result does not depend on the byte order
// of the test machine: 2B AD 4A DA gives 0x2BAD4ADA. The first byte is widened before its shift
// because a value of 0x80 or more, shifted by 24 as an int, would not fit.
uint32_t BE32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Walks the block from front to end: header fields, a 32-byte name at offset 36, the text at 68
// and zeros up to 4164. Offsets 20 to 23 are left out until the relocation at the end fills them.
TEST(LoadModuleBlocks, ConfigurationBlockByteForByte) {
    const unsigned char* b = lm_configuration.bytes;
    EXPECT_EQ(sizeof lm_configuration, 4164u);
    EXPECT_EQ(BE32(b + 0), 0x2BAD4ADAu);
    EXPECT_EQ(BE32(b + 4), 0x1000u);
    // Equal to the length of the text asserted further down, so a changed setting line affects
    // both checks.
    EXPECT_EQ(BE32(b + 8), 270u);
    EXPECT_EQ(BE32(b + 12), 0u);
    EXPECT_EQ(BE32(b + 16), 0u);
    for (int i = 24; i < 36; ++i) EXPECT_EQ(b[i], 0) << i;
    // One byte longer than the field and zeroed, so the copy is terminated even if the name used
    // all 32 bytes.
    char name[33] = {};
    std::memcpy(name, b + 36, 32);
    EXPECT_STREQ(name, "OSE load module");
    // The name has 15 characters, so its padding runs from offset 51 to 67.
    for (int i = 36 + 15; i < 68; ++i) EXPECT_EQ(b[i], 0) << i;
    const std::string text =
        "OSE_LM_IDENTITY=5A1C93E2\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=5A1C93E2\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    // Guards the next comparison, which reads a fixed 270 bytes from the block.
    ASSERT_EQ(text.size(), 270u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 68), 270), text);
    // ASSERT stops at the first wrong byte; EXPECT could print a message for each of the 3826
    // bytes from offset 338 on.
    for (size_t i = 68 + 270; i < 4164; ++i) ASSERT_EQ(b[i], 0) << i;

    // The loader puts the block's own address at offset 20.
    LmRelocateConfiguration();
    // The field has 32 bits, so on a 64-bit machine just the low half of the address is compared.
    EXPECT_EQ(BE32(b + 20), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&lm_configuration)));
}

// The build date changes from build to build, so the text is checked by its shape rather than
// against a fixed string.
TEST(LoadModuleBlocks, SignatureBlockLayout) {
    const unsigned char* b = algo_signature.bytes;
    EXPECT_EQ(sizeof algo_signature, 1040u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "Korvanth Corporation Algorithm");
    // The title is 30 characters long; its terminator and padding fill the gap up to the text at
    // offset 40.
    for (int i = 30; i < 40; ++i) EXPECT_EQ(b[i], 0);
    std::string text(reinterpret_cast<const char*>(b + 40));
    // "Builddate=" + full month name + " dd yyyy hh:mm:ss".
    const std::string head = "OS=OSE 4.3.1\nCompiler=Diab 4.3F\nBuilddate=";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // The head ends right at the equals sign, so the first space after it closes the month name.
    size_t month_end = text.find(' ', head.size());
    std::string month = text.substr(head.size(), month_end - head.size());
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    EXPECT_NE(std::find(std::begin(months), std::end(months), month), std::end(months)) << month;
    // Keeps the space that ended the month, which is why the shape below starts with one.
    std::string rest = text.substr(month_end);
    // " dd yyyy hh:mm:ss\nEncryption=1\nSignature=" + 58 hex digits
    const std::string shape = " 00 0000 00:00:00\nEncryption=1\nSignature=";
    // Fixes the length at 41 + 58 = 99 characters, so the two loops below cannot index past the
    // end.
    ASSERT_EQ(rest.size(), shape.size() + 58) << rest;
    for (size_t i = 0; i < shape.size(); ++i) {
        // A 0 in the shape stands for any digit and other characters must match as they are. The
        // day therefore needs two digits: 05 passes, a day padded with a space does not.
        if (shape[i] == '0')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rest[i]))) << rest;
        else
            EXPECT_EQ(rest[i], shape[i]) << rest;
    }
    // Letters are accepted in upper case only, so a lower-case hex digit fails.
    for (size_t i = shape.size(); i < rest.size(); ++i)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rest[i])) || (rest[i] >= 'A' && rest[i] <= 'F'));
    // Starts at the text's own terminator, so the rest of the block must be zero whatever the
    // length of the month name.
    for (size_t i = 40 + text.size(); i < 1040; ++i) ASSERT_EQ(b[i], 0);
}

TEST(DeviceDefinition, RecordsOfTheServedDevice) {
    const DEVPARMS& p = TOS_TY9A0A111582KA_TFBGA130_DevParms;
    EXPECT_EQ(p.MfgId, 0x98);
    EXPECT_EQ(p.DevId, 0xA1);
    EXPECT_EQ(p.DataWidth, 8);
    // The size counts spare bytes too: 1024 sectors of 135168 bytes give 138412032, which is
    // 0x08400000.
    EXPECT_EQ(p.DevSizeBytes, 0x08400000u);
    EXPECT_EQ(p.NumSectors, 1024u);
    EXPECT_EQ(p.NumPins, 130);
    EXPECT_EQ(p.Supply1Level, 190);
    EXPECT_EQ(p.Supply2Level, 900);
    EXPECT_EQ(p.Supply3Level, 170);
    EXPECT_EQ(p.EraseBusyPolls, 10000u);
    EXPECT_EQ(p.ProgBusyTimeout, 1000u);
    // The top bit says that the position is given explicitly; the low bits hold it, here byte 0.
    // MarkDefaultsFollowTheDefinition shows the difference from a plain 0.
    EXPECT_EQ(p.BBMarkPos, 0x8000u);
    EXPECT_EQ(p.OptionFlags, 1u);
    EXPECT_EQ(p.ResetFlags, 0u);
    EXPECT_EQ(p.DevFlags, 0xC0000014u);
    EXPECT_EQ(p.AdapterNum, adapter::TFBGA130_NAND);

    const DEVSECTORS* s = TOS_TY9A0A111582KA_TFBGA130_DevSectors;
    EXPECT_EQ(s[0].FirstByte, 0u);
    // A sector is one block with its spare areas: 64 pages of 2048 + 64 bytes make 135168, so the
    // last byte is 135167.
    EXPECT_EQ(s[0].LastByte, 135167u);
    EXPECT_EQ(s[1023].FirstByte, 1023u * 135168u);
    // One below DevSizeBytes, so the table covers the device exactly.
    EXPECT_EQ(s[1023].LastByte, 0x083FFFFFu);

    const DEVPINS* pins = TOS_TY9A0A111582KA_TFBGA130_DevPins;
    // Lists the index in the pin table, then the signal and kind expected there. Signals 187, 189,
    // 8, 10 and 188 come back below as PinOE, PinCLE, PinCE, PinWE and PinALE, so the two records
    // must change together.
    struct {
        int record;
        uint32_t signal, kind;
    } expect[] = {{2, 187, 1},  {3, 189, 1},  {5, 8, 1},    {6, 10, 1},   {12, 12, 1},  {13, 188, 1}, {4, 1, 10},
                  {114, 1, 10}, {14, 3, 11},  {125, 3, 11}, {104, 35, 4}, {105, 37, 4}, {106, 102, 4}, {107, 39, 4},
                  {110, 32, 4}, {111, 33, 4}, {112, 34, 4}, {113, 98, 4}, {115, 38, 4}, {116, 101, 4}, {117, 103, 4},
                  {121, 96, 4}, {122, 97, 4}, {123, 99, 4}, {124, 100, 4}, {126, 36, 4}};
    int connected = 0;
    // Pins without a connection must carry signal 31, so a stray signal on one of them is found as
    // well.
    for (int i = 0; i < 130; ++i)
        if (pins[i].Kind != PIN_KIND_NONE) ++connected;
        else EXPECT_EQ(pins[i].Signal, 31u) << i;
    // Equals the number of rows in the table above, so together with the loop below it leaves no
    // connected pin unchecked.
    EXPECT_EQ(connected, 26);
    for (const auto& e : expect) {
        EXPECT_EQ(pins[e.record].Signal, e.signal) << e.record;
        EXPECT_EQ(pins[e.record].Kind, e.kind) << e.record;
    }

    const StdNandParamsPins& n = TOS_TY9A0A111582KA_TFBGA130_Params;
    EXPECT_EQ(n.DevBlocks, 1024u);
    EXPECT_EQ(n.PagesPerBlock, 64u);
    EXPECT_EQ(n.BlkBadMax, 20u);
    EXPECT_EQ(n.PageMainBytes, 2048u);
    EXPECT_EQ(n.PageSpareBytes, 64u);
    EXPECT_EQ(n.AleStyle, 2u);
    EXPECT_EQ(n.ReadTimeout, 3500u);
    EXPECT_EQ(n.ResetTimeout, 5000u);
    EXPECT_EQ(n.PinWE, 10u);
    EXPECT_EQ(n.PinOE, 187u);
    EXPECT_EQ(n.PinALE, 188u);
    EXPECT_EQ(n.PinCLE, 189u);
    EXPECT_EQ(n.PinCE, 8u);
    EXPECT_EQ(n.BBFeatureName, nullptr);
}

class StdNandObject : public LoadedModule {};

TEST_F(StdNandObject, HostSeesTheSectorTableAndTheObjectHoldsTheDefinition) {
    FlashAlg* flash = static_cast<FlashAlg*>(algorithm);
    EXPECT_EQ(flash->GetNumSectors(), 1024u);
    EXPECT_EQ(flash->GetDevSectors()[1023].LastByte, 0x083FFFFFu);
    StdNand& n = *nand();
    EXPECT_EQ(n.m_AlgoType, AlgorithmTypes::ALGO_TYPE_FLASH64 | AlgorithmTypes::ALGO_TYPE_ALIGNED_BUF);
    // The getter leaves out the aligned-buffer bit that the member holds.
    EXPECT_EQ(n.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_EQ(n.m_DevBlocks, 1024u);
    // Words and bytes agree because the device is 8 bits wide; a 16-bit device has twice as many
    // bytes as words.
    EXPECT_EQ(n.m_PageWords, 2112u);
    EXPECT_EQ(n.m_PageBytes, 2112u);
    EXPECT_EQ(n.m_DefaultBBMarkCompMask, 0xFF00);  // 8-bit device, explicit position
    EXPECT_EQ(n.m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(n.m_OnChipECCState, 0xF0);
    EXPECT_FALSE(n.m_bLegacyCEAdapter);
    EXPECT_FALSE(n.m_bResetBeforeProg);
    EXPECT_EQ(n.m_VerifyStep, 1);
    EXPECT_EQ(n.m_bb_mgr_p, nullptr);
    EXPECT_EQ(n.m_nand_api_p, nullptr);
    // Die 3 is accepted without a list, so with one die the number asked for does not matter.
    EXPECT_TRUE(n.CheckDieExist(3, nullptr));  // one die
}

// Mark defaults by the device's mark position, width and 8-bit marking.
TEST_F(StdNandObject, MarkDefaultsFollowTheDefinition) {
    // With bit 0x8000 set the low bits are the offset, so 0x8007 gives 7. With position 0 the
    // offset follows the width: 5 for 8 bits, 2 for 16 bits with 8-bit marking, 0 for 16 bits
    // without it. The mask follows the width alone: 0xFF00 for 8 bits and 0 for 16.
    struct Case {
        uint32_t pos;
        uint8_t width;
        bool use8;
        uint16_t mask;
        UL offset;
    } cases[] = {
        {0x8000 | 7, 8, false, 0xFF00, 7}, {0x8000 | 3, 16, false, 0, 3}, {0, 8, false, 0xFF00, 5},
        {0, 16, true, 0, 2},               {0, 16, false, 0, 0},
    };
    for (const auto& c : cases) {
        // A copy is changed, so the shared device record stays as the other tests expect it.
        DEVPARMS parms = TOS_TY9A0A111582KA_TFBGA130_DevParms;
        parms.BBMarkPos = c.pos;
        parms.DataWidth = c.width;
        StdNand* obj = StdNand::CreateObj(&parms, TOS_TY9A0A111582KA_TFBGA130_DevPins,
                                          TOS_TY9A0A111582KA_TFBGA130_DevSectors,
                                          &TOS_TY9A0A111582KA_TFBGA130_Params, 0, 0, 0, 0, 0, c.use8);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->m_DefaultBBMarkCompMask, c.mask) << c.pos;
        EXPECT_EQ(obj->m_BadBlkmarkOffset, c.offset) << c.pos;
        // 2112 words give 2112 bytes at width 8 and 4224 at width 16.
        EXPECT_EQ(obj->m_PageBytes, 2112u * (c.width / 8));
        // Freed within the pass, so that the pool, which is last-in first-out, has the fixture's
        // own algorithm on top again.
        VaskAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(obj));
    }
}

TEST_F(StdNandObject, AdapterJ617NeedsSEPin169AndTheObsoleteSetNeedsALegacyAdapter) {
    DEVPARMS parms = TOS_TY9A0A111582KA_TFBGA130_DevParms;
    parms.AdapterNum = adapter::J617;
    // Taken with the fixture's algorithm already live; later checks compare against this count,
    // not against zero.
    int live = LM_Phapi::pPSCurPtrNum;
    auto r = host().Call([&] {
        return StdNand::CreateObj(&parms, TOS_TY9A0A111582KA_TFBGA130_DevPins, TOS_TY9A0A111582KA_TFBGA130_DevSectors,
                                  &TOS_TY9A0A111582KA_TFBGA130_Params, 0, 0, 0, 0, 0, false);
    });
    EXPECT_FALSE(r.has_value());
    ASSERT_EQ(host().errors.size(), 1u);
    EXPECT_EQ(host().errors[0].code, static_cast<unsigned>(EXC_UNSUPPORTED));
    EXPECT_EQ(host().errors[0].message, "m_pinSE must be A9 on adapter J617");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, live);  // the raise gave the buffer back

    StdNandParamsPins with_se = TOS_TY9A0A111582KA_TFBGA130_Params;
    // The message names the pin in hex: A9 is 169.
    with_se.PinSE = 169;
    StdNand* ok = StdNand::CreateObj(&parms, TOS_TY9A0A111582KA_TFBGA130_DevPins,
                                     TOS_TY9A0A111582KA_TFBGA130_DevSectors, &with_se, 0, 0, 0, 0, 0, false);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->m_bLegacyCEAdapter);
    VaskAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(ok));

    // The older parameter set has no pin numbers, so the pins checked below come from the adapter.
    // The type of this argument also selects the other CreateObj overload.
    StdNandParams old{1024, 1024, 64, 20, 2048, 64, 2, 3500, 5000};
    StdNand* legacy = StdNand::CreateObj(&parms, TOS_TY9A0A111582KA_TFBGA130_DevPins,
                                         TOS_TY9A0A111582KA_TFBGA130_DevSectors, &old, false);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->m_pinALE, 165u);
    EXPECT_EQ(legacy->m_pinCLE, 164u);
    EXPECT_EQ(legacy->m_pinSE, 169u);
    EXPECT_EQ(legacy->m_pinWE, 166u);
    EXPECT_EQ(legacy->m_pinOE, 167u);
    EXPECT_EQ(legacy->m_pinCE, 8u);
    VaskAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(legacy));

    // The same old set with the served device's own adapter, which has no such built-in pins, must
    // be refused.
    auto r2 = host().Call([&] {
        return StdNand::CreateObj(&TOS_TY9A0A111582KA_TFBGA130_DevParms, TOS_TY9A0A111582KA_TFBGA130_DevPins,
                                  TOS_TY9A0A111582KA_TFBGA130_DevSectors, &old, false);
    });
    EXPECT_FALSE(r2.has_value());
    // The first raise of this test is still in the list, so the latest entry is the one to look
    // at.
    EXPECT_EQ(host().errors.back().message, "Obsolete ctor used; please use Parameterset with Pins");
    // Two successful objects were destroyed and two raises gave their buffers back, so the count
    // is where it began.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, live);
}

TEST_F(StdNandObject, MultiDieDevicesFindTheirDieInTheList) {
    DEVPARMS parms = TOS_TY9A0A111582KA_TFBGA130_DevParms;
    parms.DevFlags |= 0x100;  // two dies
    // Points the object at a local copy, so the pointer has to be put back before the test
    // returns.
    nand()->m_dev_parms_p = &parms;
    // The list holds die numbers, not flags: entry 2 is 1, yet die 2 is not found because no entry
    // equals 2. Without a list the die counts as present.
    UL dies[4] = {0, 1, 1, 0};
    EXPECT_TRUE(nand()->CheckDieExist(1, dies));
    EXPECT_FALSE(nand()->CheckDieExist(2, dies));
    EXPECT_TRUE(nand()->CheckDieExist(2, nullptr));
    nand()->m_dev_parms_p = &TOS_TY9A0A111582KA_TFBGA130_DevParms;
}

}  // namespace
