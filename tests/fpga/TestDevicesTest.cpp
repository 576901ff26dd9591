// The test device definitions take the accelerated paths and otherwise
// match the served device.
#include <gtest/gtest.h>

#include <cstring>

#include "TOS_TY9A0A111582KA_TFBGA130.h"
#include "sim/TestDevices.h"

namespace {

TEST(TestDevices, SameGeometryWithTheProcessorPathBitClear) {
    const DEVPARMS& served = TOS_TY9A0A111582KA_TFBGA130_DevParms;
    for (const DEVPARMS* d : {&sim::testdev::SmPathDevParms, &sim::testdev::SmPathX16DevParms}) {
        EXPECT_EQ(d->DevFlags, served.DevFlags & ~0x4u);
        EXPECT_EQ(d->OptionFlags, served.OptionFlags);
        EXPECT_EQ(d->NumSectors, served.NumSectors);
        EXPECT_EQ(d->MfgId, served.MfgId);
        EXPECT_EQ(d->DevId, served.DevId);
    }
    EXPECT_EQ(sim::testdev::SmPathDevParms.DataWidth, 8);
    EXPECT_EQ(sim::testdev::SmPathX16DevParms.DataWidth, 16);
    EXPECT_EQ(std::memcmp(&sim::testdev::SmPathParams, &TOS_TY9A0A111582KA_TFBGA130_Params,
                          offsetof(StdNandParamsPins, BBFeatureName)),
              0);
    EXPECT_EQ(sim::testdev::DevSectors()[1023].LastByte, 0x083FFFFFu);
    EXPECT_EQ(sim::testdev::DevPins()[2].Signal, 187u);
}

}  // namespace
