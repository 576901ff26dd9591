// Base of paged flash algorithms: the AlgImagePaging part first in the
// object, then the FlashAlg part (with its VaskAlgorithm part), then Alg64.
// The host holds the VaskAlgorithm part.
#pragma once

#include "FlashAlg.h"

#define FLASHALG64_FILE "include\\FlashAlg64"

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors) : FlashAlg(parms, pins, sectors) {}
    ~FlashAlg64() override = default;

    // The VaskAlgorithm table: this class's own defaults.
    void PowerUp() override { Raise(27); }
    void PowerDown() override { Raise(33); }
    bool IDCheck() override { return Raise(39), false; }
    OP_RESULT_E BlankCheck() override { return Raise(46), OP_NOT_SUPPORTED; }
    OP_RESULT_E Erase() override { return Raise(53), OP_NOT_SUPPORTED; }
    OP_RESULT_E Protect() override { return Raise(67), OP_NOT_SUPPORTED; }
    int Function1(void*, int) override { return Raise(133), 0; }
    int Function2(void*, int) override { return Raise(142), 0; }
    int Function3(void*, int) override { return Raise(151), 0; }
    int Op1(void*, int) override { return Raise(160), 0; }
    int Op2(void*, int) override { return Raise(169), 0; }
    int Op3(void*, int) override { return Raise(178), 0; }
    int EraseBlock(int) override { return Raise(108), 0; }
    int ProgramBlock(int) override { return Raise(116), 0; }
    int ProtectBlock(int) override { return Raise(124), 0; }

    // Program(), Verify() and Read() without a window keep the FlashAlg
    // defaults; the window forms are the paging table's.
    using FlashAlg::Program;
    using FlashAlg::Verify;
    using FlashAlg::Read;
    OP_RESULT_E Program(ImagePageInfo&) override { return Raise(60), OP_NOT_SUPPORTED; }
    OP_RESULT_E Verify(ImagePageInfo&) override { return Raise(74), OP_NOT_SUPPORTED; }
    OP_RESULT_E VerifySecProt() override { return Raise(90), OP_NOT_SUPPORTED; }
    OP_RESULT_E Read(ImagePageInfo&) override { return Raise(81), OP_NOT_SUPPORTED; }
    virtual OP_RESULT_E ReadSecProt() { return Raise(96), OP_NOT_SUPPORTED; }

private:
    void Raise(uint16_t line) { AlgDefaultNotImplemented(m_flash_api_p, line, FLASHALG64_FILE); }
};
