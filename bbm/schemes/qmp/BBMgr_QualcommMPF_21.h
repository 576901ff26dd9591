// "Qualcomm Multiple Partition v2.1": the QMP partition engine with a
// partition count ("QMP Max Partitions"), partition settings numbered from 0
// and a data offset ("QMP Data Offset"): the image may begin with whole
// blocks that precede device block 0, so image block I holds the data of
// device block I - d.  Composite schemes build it by id and use only its
// scheme interface.
#pragma once

#include "qmp/QmpEngine.h"

extern const QmpStyle kQualcommMPF21Style;

class BBMgr_QualcommMPF_21 : public BBMgr_QmpEngine {
public:
    explicit BBMgr_QualcommMPF_21(BBMGR_SCHEME_CTOR_PARAMS)
        : BBMgr_QmpEngine(kQualcommMPF21Style, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_QualcommMPF_21>(params); }
    ~BBMgr_QualcommMPF_21() override;
};
