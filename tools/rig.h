// The simulated programmer a job runs on: the shared test rig (rig/Rig.h)
// built from the job's options, with the devices in the sockets that take
// part, their factory bad blocks and faults.
#pragma once

#include "device_view.h"
#include "geometry.h"
#include "job_options.h"
#include "rig/Rig.h"

namespace nandjob {

class Rig : public rig::Rig {
public:
    // Builds the programmer and a device for each socket that takes part,
    // with its factory bad blocks and faults.  Nothing is loaded yet.
    // `blocks`: a device of that many blocks, fewer than the definition's
    // (rig::Options::blocks; 0: the definition's own).
    Rig(const JobOptions& options, bool echo_debug, uint32_t blocks = 0);

    DeviceView View(int socket);

private:
    Geometry m_geometry;
};

// The rig's options for a job: its FPGA path and device definition, the
// sockets that take part (an empty socket for the "empty" fault) and their
// factory bad blocks.
rig::Options RigOptions(const JobOptions& options, bool echo_debug, uint32_t blocks = 0);

}  // namespace nandjob
