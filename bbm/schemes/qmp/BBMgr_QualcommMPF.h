// "Qualcomm Multiple Partition style": the QMP partition engine with the
// 48 settings "QMP Partition 1 Start" to "QMP Partition 16 Length", a
// commit after each partition's exclusions and a mark table of one entry
// per spare byte.
#pragma once

#include "qmp/QmpEngine.h"

extern const QmpStyle kQualcommMPFStyle;

class BBMgr_QualcommMPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_QualcommMPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kQualcommMPFStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QualcommMPF>(params); }
    ~BBMgr_QualcommMPF() override;
};
