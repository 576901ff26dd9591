// "Generic MPF IMX27 BBT": the i.MX Hamming-code table scheme under a second
// name and id.
#include "BBSchemeRegistration.h"
#include "imx/ImxSchemes.h"

BB_SCHEME_REGISTER_FACTORY(&BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct, "Generic MPF IMX27 BBT", 0x10e, "..\\BBMgr_GMPF_NFC_IMX27_BBT")
