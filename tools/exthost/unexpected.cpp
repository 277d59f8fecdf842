#include "unexpected.h"

#include <stdio.h>
#include <stdlib.h>

namespace exthost {

void UnexpectedCall(const char *method)
{
    fprintf(stderr, "unexpected call to %s\n", method);
    fflush(stderr);
    fflush(stdout);
    // No destructors and no exit handlers: the extension's state is not
    // to be trusted after such a call.
    _Exit(kUnexpectedCallStatus);
}

}  // namespace exthost
