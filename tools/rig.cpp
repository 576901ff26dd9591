#include "rig.h"

#include "geometry.h"

namespace nandjob {

Rig::Rig(const JobOptions& options, bool echo_debug) {
    sim::SimProgrammer::Options po;
    po.echo_debug = echo_debug;
    switch (options.fpga) {
        case FpgaVariant::kStandard:
            po.fpga_version = sim::SimSocketBoard::STANDARD_VERSION;
            po.fpga_revision = 0;
            break;
        case FpgaVariant::kAccelerated:
            po.fpga_version = 0xF110;
            po.fpga_revision = 5;
            break;
        case FpgaVariant::kSuperBoost:
            po.fpga_version = 0xF112;
            po.fpga_revision = 2;
            break;
    }
    m_programmer = std::make_unique<sim::SimProgrammer>(po);
    for (int s = 1; s <= 4; ++s) {
        if (!(options.sockets & (1u << (s - 1)))) continue;
        sim::SimNandConfig config = sim::SimNandConfig::ServedDevice();
        config.factory_bad_blocks = options.bad_blocks[static_cast<size_t>(s - 1)];
        for (const FaultSpec& f : options.faults)
            if (f.socket == s && f.kind == FaultSpec::kEmpty) config.present = false;
        auto device = std::make_unique<sim::SimNandDevice>(config);
        for (const FaultSpec& f : options.faults) {
            if (f.socket != s) continue;
            switch (f.kind) {
                case FaultSpec::kProgramFail: device->InjectProgramFail(f.block, f.page, f.words_written); break;
                case FaultSpec::kEraseFail: device->InjectEraseFail(f.block); break;
                case FaultSpec::kBitFlips: device->InjectBitFlips(f.block, f.page, f.bits); break;
                case FaultSpec::kStuckBusy: device->InjectStuckBusy(f.stuck_ops); break;
                case FaultSpec::kWrongId: device->InjectWrongId(f.id_index, f.id_value); break;
                case FaultSpec::kEmpty: break;  // built without a device
            }
        }
        // Socket s holds DUT 4 - s.
        m_programmer->board().SetSocket(4 - s, device.get());
        m_devices[static_cast<size_t>(s - 1)] = std::move(device);
    }
    host().SetActiveSockets(options.sockets);
}

Rig::~Rig() {
    // The programmer unloads the module before the devices go.
    for (int d = 0; d < 4; ++d) m_programmer->board().SetSocket(d, nullptr);
    m_programmer.reset();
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
