/*
 * Derives page and block geometry from the simulator's device definitions, finds a definition by
 * name and formats a geometry as text.
 */
#include "geometry.h"

#include "job_errors.h"

namespace nandjob {

Geometry GeometryOf(const DeviceDefinition& d) {
    Geometry g;
    g.blocks = d.params->DevBlocks;
    g.pages_per_block = d.params->PagesPerBlock;
    g.main_bytes = d.main_bytes();
    g.spare_bytes = d.spare_bytes();
    g.bus_width = d.width();
    return g;
}

Geometry ServedGeometry() { return GeometryOf(sim::testdev::Served()); }

const DeviceDefinition& FindDevice(const std::string& name) {
    // Hands back the definition found, not a copy of it.
    if (const DeviceDefinition* d = sim::testdev::FindDefinition(name)) return *d;
    std::string names;
    // The separator is added only once a name is there, so two names give "A, B" and one gives
    // just "A".
    for (const DeviceDefinition& d : sim::testdev::Definitions()) names += (names.empty() ? "" : ", ") + d.name;
    // A reference cannot stand for "not found", so an unknown name leaves by exception.
    throw JobError(kExitUsage, "--device " + name + ": no such device definition (" + names +
                                   "; nandjob --list-devices describes them)");
}

std::string GeometryText(const Geometry& g) {
    return std::to_string(g.main_bytes) + " + " + std::to_string(g.spare_bytes) + " bytes x " +
           std::to_string(g.pages_per_block) + " pages x " + std::to_string(g.blocks) + " blocks, " +
           std::to_string(g.bus_width) + "-bit";
}

}  // namespace nandjob
