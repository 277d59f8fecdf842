#include "unexpected.h"

#include "output.h"
#include "platform.h"

namespace exthost {

void UnexpectedCall(const char *method)
{
    Err().Put("unexpected call to ");
    UnexpectedStop(method);
}

void UnexpectedStop(const char *what)
{
    Err().Put(what);
    Err().Put('\n');
    Err().Flush();
    Out().Flush();
    // The extension's state is not to be trusted after such a call.
    ExitNow(kUnexpectedCallStatus);
}

}  // namespace exthost
