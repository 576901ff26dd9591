// Device definition of the served NAND flash: 130-ball TFBGA, 8 bits wide,
// 1024 blocks of 64 pages of 2048 + 64 bytes.
#pragma once

#include "DeviceRecords.h"
#include "FlashAlg.h"

extern DEVPARMS TOS_TY9A0A111582KA_TFBGA130_DevParms;
extern DEVPINS TOS_TY9A0A111582KA_TFBGA130_DevPins[130];
extern DEVSECTORS TOS_TY9A0A111582KA_TFBGA130_DevSectors[1024];
extern StdNandParamsPins TOS_TY9A0A111582KA_TFBGA130_Params;

// Builds the algorithm from the records; 0 when that failed.
VaskAlgorithm* AlgoCreate();
