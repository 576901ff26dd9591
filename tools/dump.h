// Device dumps in nanddump's layout: for every page of the device, block
// after block, its main bytes followed by its spare bytes.  Erased pages
// read 0xFF, as on the device.
#pragma once

#include <ostream>
#include <string>

#include "device_view.h"

namespace nandjob {

void WriteNandDump(const DeviceView& device, std::ostream& out);
// Raises JobError (kExitCantCreate) when the file cannot be written.
void WriteNandDumpFile(const DeviceView& device, const std::string& path);

}  // namespace nandjob
