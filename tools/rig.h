// The simulated programmer a job runs on: the host, the socket board with
// its FPGA variant, and the devices in the sockets that take part.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "device_view.h"
#include "job_options.h"
#include "sim/SimNandDevice.h"
#include "sim/SimProgrammer.h"

namespace nandjob {

class Rig {
public:
    // Builds the programmer and a device for each socket that takes part,
    // with its factory bad blocks and faults.  Nothing is loaded yet.
    explicit Rig(const JobOptions& options, bool echo_debug);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    sim::SimProgrammer& programmer() { return *m_programmer; }
    sim::SimHost& host() { return m_programmer->host(); }
    // The device in socket 1-4, or null for an empty socket.
    sim::SimNandDevice* device(int socket) { return m_devices[static_cast<size_t>(socket - 1)].get(); }
    DeviceView View(int socket);

private:
    std::unique_ptr<sim::SimProgrammer> m_programmer;
    std::array<std::unique_ptr<sim::SimNandDevice>, 4> m_devices;
};

}  // namespace nandjob
