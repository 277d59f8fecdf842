#ifndef KVO_EXTHOST_UNEXPECTED_H
#define KVO_EXTHOST_UNEXPECTED_H

// A host method that an extension of this kind has no business calling.
// The server would do something we do not imitate; a silent default would
// let such a call pass every comparison, so the host stops at once, saying
// which method was called, exactly as exthost does.

namespace exthost {

// exthost's status for the same stop (0 done, 1 failed, 2 bad arguments).
const int kUnexpectedCallStatus = 3;

// Writes what is pending on standard output, prints "unexpected call to
// <method>" on standard error and ends the process with
// kUnexpectedCallStatus, running no destructor.
[[noreturn]] void UnexpectedCall(const char *method);
// The same stop for what an extension leaves undone, such as a console
// command not removed at unload: prints the text as it is.
[[noreturn]] void UnexpectedStop(const char *what);

}  // namespace exthost

// Defines an unexpected method of an interface; the name printed is the
// interface's, which is what an extension's author looks up.
#define EXTHOST_UNEXPECTED(iface, method) \
    void method() override { ::exthost::UnexpectedCall(#iface "::" #method); }

// The same for a method declared with its parameters.
#define EXTHOST_UNEXPECTED_ARGS(result, iface, method, params) \
    result method params override { ::exthost::UnexpectedCall(#iface "::" #method); }

#endif
