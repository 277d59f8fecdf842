#ifndef KVO_TESTS_SUPPORT_READER_TEST_DOOR_H
#define KVO_TESTS_SUPPORT_READER_TEST_DOOR_H

// The tests' way to hand the reader a stream of their own, such as one over
// bytes in memory, so that a fuzzer need not write every input to a file.
// The extension has no such door: it opens the database by its path.

#include <stdio.h>

#include "ip_reader.h"

class CIpReaderTestDoor {
public:
    // The reader takes the stream over as Open takes the one it opens, and
    // closes it.
    static bool Adopt(CIpReader &reader, FILE *fp) { return reader.AdoptStream(fp); }
};

#endif
