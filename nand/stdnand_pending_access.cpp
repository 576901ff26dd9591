// Operations of StdNand not built yet: initialisation, the access
// primitives, the bad-block scan, power-up/down, the ID check and marking.
// Each answers as the base classes do for an unimplemented operation.
#include "LM_Phapi.h"
#include "stdnand.h"

namespace {
void Pending(StdNand* self) { AlgDefaultNotImplemented(self->m_flash_api_p, 0, STDNAND_FILE); }
}  // namespace

void StdNand::Initialize() { Pending(this); }
void StdNand::PowerUp() { Pending(this); }
void StdNand::PowerDown() { Pending(this); }
bool StdNand::IDCheck() { return Pending(this), false; }
OP_RESULT_E StdNand::Protect() { return Pending(this), OP_NOT_SUPPORTED; }
OP_RESULT_E StdNand::VerifySecProt() { return Pending(this), OP_NOT_SUPPORTED; }
OP_RESULT_E StdNand::ReadSecProt() { return Pending(this), OP_NOT_SUPPORTED; }
bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    return AlgImagePaging::IsSupported(query, out);
}
void StdNand::SetUpPrePowerUp() { Pending(this); }
void StdNand::SetUpPostPowerUp() { Pending(this); }
int StdNand::BlockNumTranslate(UL, UL*, UL*, UL*) { return Pending(this), 0; }
unsigned char StdNand::MisCompare(AlgorithmTypes::DEV_OP_E, unsigned char, UL, unsigned short) {
    return Pending(this), 0;
}
bool StdNand::SwitchToDie(UL, UL*) { return Pending(this), false; }
int StdNand::GetBBMarkPages(int) { return Pending(this), 0; }
int StdNand::GetRealBBMarkPage(int, int n) { return Pending(this), n; }
