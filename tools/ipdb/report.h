#ifndef KVO_TOOLS_IPDB_REPORT_H
#define KVO_TOOLS_IPDB_REPORT_H

#include <cstddef>

#include "qqwry/verify.h"

namespace ipdb {

// A damaged file repeats one fault over thousands of records: the first
// problems tell what is wrong, a count tells how much.
const size_t MAX_LISTED = 20;

// The report's problems on standard output, one "  - " line each, then a
// count of those not listed.
void PrintProblems(const qqwry::VerifyReport &report);

}  // namespace ipdb

#endif
