// What the host's image holds in blocks a scheme takes out of the job.
#pragma once

#include <functional>

#include "BadBlockMgr.h"

// The first image block below `blocks` for which `judged` holds and whose
// bytes a job programs (main bytes, and the spare bytes when the scheme
// programs them) are not all erased, as far as the host holds the image
// (its size, and the bytes ImageBufGet delivers); `blocks` when there is
// none.  For the layouts that take image blocks out of the job: data there
// would be dropped while the job passes.
UL FirstImageBlockWithData(const BadBlockMgr& scheme, UL blocks, const std::function<bool(UL)>& judged);
