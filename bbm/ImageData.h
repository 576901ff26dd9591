// What the host's image holds in blocks a scheme takes out of the job.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BadBlockMgr.h"

// The first image block below `blocks` for which `judged` holds and whose
// bytes a job programs (main bytes, and the spare bytes when the scheme
// programs them) are not all erased, as far as the host holds the image
// (its size, and the bytes ImageBufGet delivers); `blocks` when there is
// none.  For the layouts that take image blocks out of the job: data there
// would be dropped while the job passes.
UL FirstImageBlockWithData(const BadBlockMgr& scheme, UL blocks, const std::function<bool(UL)>& judged);

// The first of the image blocks below `img_blocks` that the scheme took out
// of the job (`excluded`, one entry a block), that is still out of it
// (list-1 flag false) and that holds data; `img_blocks` when there is none.
UL FirstExcludedBlockWithData(const BadBlockMgr& scheme, const std::vector<uint8_t>& excluded, UL img_blocks);

// The first image block from `first` below `top` that is out of the job
// (list-1 flag false) and holds data; `top` when there is none.
UL FirstOutOfJobBlockWithData(const BadBlockMgr& scheme, UL first, UL top);

// The refusals' texts.  A partition of kNoPartition: the block lies outside
// every partition's window; otherwise in that partition's (numbered as the
// scheme numbers its partitions) beyond its data.
constexpr UL kNoPartition = 0xFFFFFFFFu;
std::string DataOutsideJobText(UL block, UL partition);
// A block of the bad-block reserve a DPS-style skip keeps below its
// structure blocks.
std::string DataInDpsReserveText(UL block);
