// The summary of a job as nandjob prints it.
#pragma once

#include <ostream>

#include "job.h"

namespace nandjob {

const char* OpResultName(OP_RESULT_E r);
const char* DevOpName(AlgorithmTypes::DEV_OP_E op);

// Results per socket and operation, failure reports, layouts and notes.
void PrintSummary(const JobReport& report, const JobOptions& options, std::ostream& out);
// The board's bus accesses of one operation, by kind; per page when the
// operation wrote or read pages.
std::string BusStats(const OperationRecord& rec);
void PrintEventLog(const JobReport& report, std::ostream& out);

}  // namespace nandjob
