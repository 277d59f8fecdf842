// ipdb verify: every record of a database checked, so that "ok" means a
// server will answer from sound records only.

#include <cstdio>
#include <string>

#include "commands.h"
#include "database.h"
#include "qqwry/verify.h"
#include "report.h"
#include "usage.h"

namespace ipdb {

// Turns the check's report into text and an exit status: EXIT_OK for a sound database, EXIT_FAILED
// for a damaged one, and whatever StartDescribing left in status when it returns false and the
// check is not run.
int RunVerify(const Arguments &args)
{
    Options options;
    Database db;
    int status = EXIT_OK;
    if (!StartDescribing("verify", args, &options, &db, &status)) {
        return status;
    }
    const std::string &path = options.positional[0];
    const qqwry::VerifyReport report = qqwry::VerifyDatabase(db.file().data(), db.file().size(), MAX_LISTED);
    if (report.Sound()) {
        std::printf("qqwry.dat at \"%s\": %llu records, all sound\n", path.c_str(),
                    static_cast<unsigned long long>(report.records));
        return EXIT_OK;
    }
    // The counts are printed only when the report carries no header fault; with one, this line
    // says just that the file is damaged.
    if (report.headerFault.empty()) {
        std::printf("qqwry.dat at \"%s\" is damaged: %llu problem%s in %llu of its %llu records\n", path.c_str(),
                    static_cast<unsigned long long>(report.problems), report.problems == 1 ? "" : "s",
                    static_cast<unsigned long long>(report.damagedRecords),
                    static_cast<unsigned long long>(report.records));
    } else {
        std::printf("qqwry.dat at \"%s\" is damaged\n", path.c_str());
    }
    PrintProblems(report);
    // The advice goes to standard error, apart from the verdict line on standard output.
    std::fprintf(stderr, "ipdb verify: do not deploy %s: replace it with a sound copy of the database\n",
                 path.c_str());
    return EXIT_FAILED;
}

}  // namespace ipdb
