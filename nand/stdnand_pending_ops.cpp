// Device operations of StdNand not built yet: erase, blank check, program,
// verify, read, Super-Boost and OTP.  Each answers as the base classes do for
// an unimplemented operation.
#include "LM_Phapi.h"
#include "stdnand.h"

namespace {
void Pending(StdNand* self) { AlgDefaultNotImplemented(self->m_flash_api_p, 0, STDNAND_FILE); }
}  // namespace

OP_RESULT_E StdNand::BlankCheck() { return Pending(this), OP_NOT_SUPPORTED; }
OP_RESULT_E StdNand::Erase() { return Pending(this), OP_NOT_SUPPORTED; }
OP_RESULT_E StdNand::Program(ImagePageInfo&) { return Pending(this), OP_NOT_SUPPORTED; }
OP_RESULT_E StdNand::Verify(ImagePageInfo&) { return Pending(this), OP_NOT_SUPPORTED; }
OP_RESULT_E StdNand::Read(ImagePageInfo&) { return Pending(this), OP_NOT_SUPPORTED; }
int StdNand::ProgStatusCheck() { return Pending(this), 0; }
int StdNand::GetProgResult(UL, UL*, UL) { return Pending(this), 0; }
int StdNand::EraseBlock(UL, UL*, UL*) { return Pending(this), 0; }
int StdNand::ProgramBlock_Std(ImagePageInfo&, UL, UL*) { return Pending(this), 0; }
int StdNand::ProgramBlock_SM(ImagePageInfo&, UL, UL*) { return Pending(this), 0; }
int StdNand::VerifyBlock_Std(ImagePageInfo&, UL, UL*) { return Pending(this), 0; }
int StdNand::VerifyBlock_SM(ImagePageInfo&, UL, UL*) { return Pending(this), 0; }
OP_RESULT_E StdNand::PreProgVeriBlocks() { return Pending(this), OP_NOT_SUPPORTED; }
// Nothing was pre-programmed while PreProgVeriBlocks is not built: nothing
// to restore.
void StdNand::PreProgVeriBlocksFlagRestore() {}
int StdNand::BlankCheckOTP() { return Pending(this), 0; }
int StdNand::ProgramOTP(ImagePageInfo&) { return Pending(this), 0; }
int StdNand::VerifyOTP(ImagePageInfo&) { return Pending(this), 0; }
int StdNand::ReadOTP(ImagePageInfo&) { return Pending(this), 0; }
