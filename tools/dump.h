// Device dumps in nanddump's layout: for every page of the device, block
// after block, its main bytes followed by its spare bytes, bad blocks
// included.  Erased pages read 0xFF, as on the device.
#pragma once

#include <ostream>
#include <string>

#include "device_view.h"

namespace nandjob {

void WriteNandDump(const DeviceView& device, std::ostream& out);
// Writes the dump to `path`.  Returns an empty string, or what went wrong
// with its reason ("cannot write dump file X: No space left on device").
std::string WriteNandDumpFile(const DeviceView& device, const std::string& path);

// Writes `bytes` to `path` (created or truncated).  Returns an empty string
// or the message naming `what` and the system's reason.
std::string WriteWholeFile(const std::string& path, const void* bytes, size_t size, const std::string& what);

}  // namespace nandjob
