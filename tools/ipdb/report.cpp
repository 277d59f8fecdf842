/*
 * Prints a verification report as an indented list, in which a header fault stands alone and takes
 * the place of the record problems.
 */
#include "report.h"

#include <cstdio>

namespace ipdb {

void PrintProblems(const qqwry::VerifyReport &report)
{
    if (!report.headerFault.empty()) {
        std::printf("  - the header: %s\n", report.headerFault.c_str());
        return;
    }
    for (const std::string &line : report.listed) {
        std::printf("  - %s\n", line.c_str());
    }
    // problems also counts those left out of listed: 50 found with 20 listed prints "30 more".
    if (report.problems > report.listed.size()) {
        std::printf("  - ... and %llu more problems; %llu of the %llu records have problems\n",
                    static_cast<unsigned long long>(report.problems - report.listed.size()),
                    static_cast<unsigned long long>(report.damagedRecords),
                    static_cast<unsigned long long>(report.records));
    }
}

}  // namespace ipdb
