// "Generic Multiple Partition" and its relatives: the QMP partition engine
// with the 48 settings "QMP Partition 1 Start" to "QMP Partition 16 Length",
// in which only the data blocks of the used partitions take part in the job
// (every block out, then each partition's Start .. Start + Length - 1 in; no
// commit), and a small mark table at spare words 0 and 5 that the algorithm
// uses on small-page devices only.
#pragma once

#include "qmp/QmpEngine.h"

extern const QmpStyle kGenericMPFStyle;

class BBMgr_GenericMPF : public BBMgr_QmpEngine {
public:
    explicit BBMgr_GenericMPF(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kGenericMPFStyle, BBMGR_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return Build<BBMgr_GenericMPF>(params); }
    ~BBMgr_GenericMPF() override;

protected:
    // For the relatives that change the mark table or the fill.
    BBMgr_GenericMPF(const QmpStyle& style, BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(style, BBMGR_SCHEME_CTOR_ARGS) {}
};
