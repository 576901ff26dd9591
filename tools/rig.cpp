#include "rig.h"

#include "geometry.h"

namespace nandjob {

rig::Options RigOptions(const JobOptions& options, bool echo_debug, uint32_t blocks) {
    rig::Options o;
    o.blocks = blocks;
    switch (options.fpga) {
        case FpgaVariant::kStandard: o.path = rig::Path::kProcessor; break;
        case FpgaVariant::kAccelerated: o.path = rig::Path::kStateMachine; break;
        case FpgaVariant::kSuperBoost: o.path = rig::Path::kSuperBoost; break;
    }
    o.definition = options.device == DeviceKind::kServed ? rig::Definition::kServed : rig::Definition::kTest;
    o.echo_debug = echo_debug;
    o.active = rig::DutMask(options.sockets);
    o.fitted = o.active;
    o.present = o.active;
    for (int s = 1; s <= 4; ++s) {
        const int dut = rig::DutOfSocket(s);
        o.bad[static_cast<size_t>(dut)] = options.bad_blocks[static_cast<size_t>(s - 1)];
        for (const FaultSpec& f : options.faults)
            if (f.socket == s && f.kind == FaultSpec::kEmpty)
                o.present = static_cast<uint8_t>(o.present & ~(1u << dut));
    }
    return o;
}

Rig::Rig(const JobOptions& options, bool echo_debug, uint32_t blocks)
    : rig::Rig(RigOptions(options, echo_debug, blocks)) {
    // The job hands the host its settings, the scheme among them.
    host().ClearSetting("Bad block handling type");
    for (const FaultSpec& f : options.faults) {
        sim::SimNandDevice* d = device(f.socket);
        if (d == nullptr) continue;
        switch (f.kind) {
            case FaultSpec::kProgramFail: d->InjectProgramFail(f.block, f.page, f.words_written); break;
            case FaultSpec::kEraseFail: d->InjectEraseFail(f.block); break;
            case FaultSpec::kBitFlips: d->InjectBitFlips(f.block, f.page, f.bits); break;
            case FaultSpec::kStuckBusy: d->InjectStuckBusy(f.stuck_ops); break;
            case FaultSpec::kWrongId: d->InjectWrongId(f.id_index, f.id_value); break;
            case FaultSpec::kEmpty: break;  // built without a device that answers
        }
    }
}

DeviceView Rig::View(int socket) {
    DeviceView v;
    v.geometry = ServedGeometry();
    sim::SimNandDevice* d = device(socket);
    v.page = [d](uint32_t block, uint32_t page) -> const uint8_t* {
        return d ? d->PageData(block, page) : nullptr;
    };
    v.factory_bad = [d](uint32_t block) { return d && d->IsFactoryBad(block); };
    return v;
}

}  // namespace nandjob
