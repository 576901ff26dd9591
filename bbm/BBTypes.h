// Small types shared by the algorithm and the bad-block schemes.
#pragma once

// How the power-up scan works for a scheme.
enum BB_MARK_STYLE_E {
    BBMARK_DEFAULT = 0,    // the algorithm reads the marks
    BBMARK_PAGECHECK = 1,  // the scheme names pages and expected words
    BBMARK_TABLE = 2,      // the scheme names on-flash table pages and parses them
};

// The algorithm's bad-block information: one byte per device block, bit i
// set when the block is bad on DUT i.
typedef unsigned char BadBlockInfo;
