/*
 * Builds the simulated programmer from a job's options and lets the job read its devices in the
 * image's byte order. RigOptions translates the options before the base rig exists; the
 * constructor then works on the finished rig, injecting faults into devices that are already
 * there. View hands out functions that hold a plain pointer to a device, so a view must not be
 * used after that device is gone.
 */
#include "rig.h"

#include <memory>
#include <vector>

#include "geometry.h"

namespace nandjob {

// options.device must be set; it is dereferenced without a test.
rig::Options RigOptions(const JobOptions& options, bool echo_debug, uint32_t blocks) {
    rig::Options o;
    o.blocks = blocks;
    switch (options.fpga) {
        case FpgaVariant::kStandard: o.path = rig::Path::kProcessor; break;
        case FpgaVariant::kAccelerated: o.path = rig::Path::kStateMachine; break;
        case FpgaVariant::kSuperBoost: o.path = rig::Path::kSuperBoost; break;
    }
    const DeviceDefinition& d = *options.device;
    if (d.served) {
        o.definition = rig::Definition::kServed;
    } else {
        // Built from the definition's records, as a module built for it
        // would at start-up; the sockets hold parts of its geometry.
        o.parms = d.parms;
        o.params = d.params;
        o.sectors = d.sectors;
        o.pins = d.pins;
    }
    o.echo_debug = echo_debug;
    // The function below keeps this pointer, not a copy, so the definition must outlive the
    // options.
    const DeviceDefinition* part = d.served ? nullptr : &d;
    const uint32_t mark_byte = options.factory_mark_byte;
    if (part != nullptr || mark_byte != 0)
        o.configure = [part, mark_byte](int, sim::SimNandConfig& c) {
            // The definition goes first, so the mark offset is set last and is computed with the
            // bus width then in force.
            if (part != nullptr) sim::testdev::ApplyDefinition(*part, c);
            // Turns a byte position into bus words: byte 10 becomes 5 on a 16-bit bus and stays 10
            // on an 8-bit one.
            if (mark_byte != 0) c.bb_mark_offset = mark_byte / (c.bus_width / 8);
        };
    o.active = rig::DutMask(options.sockets);
    o.fitted = o.active;
    o.present = o.active;
    for (int s = 1; s <= 4; ++s) {
        const int dut = rig::DutOfSocket(s);
        o.bad[static_cast<size_t>(dut)] = options.bad_blocks[static_cast<size_t>(s - 1)];
        // An "empty" socket stays active and fitted and only loses its present bit: with dut 3,
        // 0x0F becomes 0x07.
        for (const FaultSpec& f : options.faults)
            if (f.socket == s && f.kind == FaultSpec::kEmpty)
                o.present = static_cast<uint8_t>(o.present & ~(1u << dut));
    }
    return o;
}

Rig::Rig(const JobOptions& options, bool echo_debug, uint32_t blocks)
    : rig::Rig(RigOptions(options, echo_debug, blocks)), m_geometry(GeometryOf(*options.device)) {
    // Keeps the geometry that View reports in step with the shortened devices.
    if (blocks != 0) m_geometry.blocks = blocks;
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
    v.geometry = m_geometry;
    sim::SimNandDevice* d = device(socket);
    if (m_geometry.bus_width == 16) {
        // The device model keeps each word low byte first; the image, and so
        // the view, holds it high byte first, as the target's words go.
        auto scratch = std::make_shared<std::vector<uint8_t>>(m_geometry.page_bytes());
        // Every call refills the one scratch page, which copies of the view share, so a returned
        // pointer holds its page only until the next call. Raw bytes 34 12 come out as 12 34.
        v.page = [d, scratch](uint32_t block, uint32_t page) -> const uint8_t* {
            const uint8_t* raw = d ? d->PageData(block, page) : nullptr;
            if (raw == nullptr) return nullptr;
            std::vector<uint8_t>& out = *scratch;
            for (size_t i = 0; i + 1 < out.size(); i += 2) {
                out[i] = raw[i + 1];
                out[i + 1] = raw[i];
            }
            return out.data();
        };
    } else {
        v.page = [d](uint32_t block, uint32_t page) -> const uint8_t* {
            return d ? d->PageData(block, page) : nullptr;
        };
    }
    // A socket without a device reports no bad blocks, just as its pages read as null.
    v.factory_bad = [d](uint32_t block) { return d && d->IsFactoryBad(block); };
    return v;
}

}  // namespace nandjob
