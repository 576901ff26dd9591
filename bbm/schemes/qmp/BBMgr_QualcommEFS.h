// "Qualcomm MSM6100 EFS style": the EFS layout whose device FS start block
// must be good and whose bad blocks below it must fit in the padding.
#pragma once

#include "qmp/QmpEfs.h"

extern const EfsStyle kQualcommEfsStyle;

class BBMgr_QualcommEFS : public BBMgr_EfsLayout {
public:
    explicit BBMgr_QualcommEFS(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_EfsLayout(kQualcommEfsStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QualcommEFS>(params); }
    ~BBMgr_QualcommEFS() override;

protected:
    BBMgr_QualcommEFS(const EfsStyle& style, BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_EfsLayout(style, BBMGR_SCHEME_CTOR_ARGS) {}
};
