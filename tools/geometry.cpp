#include "geometry.h"

#include "TOS_TY9A0A111582KA_TFBGA130.h"

namespace nandjob {

Geometry ServedGeometry() {
    const StdNandParamsPins& p = TOS_TY9A0A111582KA_TFBGA130_Params;
    const unsigned word_bytes = TOS_TY9A0A111582KA_TFBGA130_DevParms.DataWidth / 8;
    Geometry g;
    g.blocks = p.DevBlocks;
    g.pages_per_block = p.PagesPerBlock;
    g.main_bytes = p.PageMainBytes * word_bytes;
    g.spare_bytes = p.PageSpareBytes * word_bytes;
    return g;
}

}  // namespace nandjob
