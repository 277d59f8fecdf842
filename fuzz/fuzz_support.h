#ifndef KVO_FUZZ_SUPPORT_H
#define KVO_FUZZ_SUPPORT_H

#include <stdio.h>

// For the checking code and the models: their comparisons are not the code
// under test, so they should neither steer the fuzzer nor slow it down.
#define KVO_FUZZ_CHECKER __attribute__((no_sanitize("coverage")))

// A broken expectation is a finding like a crash: name it, then stop so that
// libFuzzer keeps the input that shows it.
#define KVO_FUZZ_EXPECT(cond, what)                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "finding: %s (%s, %s:%d)\n", what, #cond, __FILE__, __LINE__); \
            __builtin_trap();                                                        \
        }                                                                            \
    } while (0)

#endif
