#ifndef KVO_SDK_SDK_ABI_H
#define KVO_SDK_SDK_ABI_H

// The one place where the two C++ ABIs that host our library differ in a way
// the declarations must spell out.
//
// A virtual destructor takes two table slots under the Itanium ABI (the
// complete destructor, then the deleting one) and one under Microsoft's (the
// scalar deleting destructor), so every later slot of such a class moves by
// one between the two. SourceMod on Linux is built with GCC (Itanium) and
// reads the two slots; on Windows it is built with Microsoft's compiler and
// reads one. We build the Windows library with mingw g++, which follows the
// Itanium layout while speaking Microsoft's calling conventions: declaring
// the destructor there would push every later method one slot past where
// the server calls it. So under mingw a single placeholder takes the
// destructor's one slot. No extension destroys a host object, so the
// placeholder is never called, and the protected destructor keeps anyone
// from trying.
#if defined(_WIN32) && !defined(_MSC_VER)
#define SMHOST_VIRTUAL_DESTRUCTOR(name)            \
protected:                                         \
    ~name() {}                                     \
                                                   \
public:                                            \
    virtual void ScalarDeletingDestructor() = 0;
#else
#define SMHOST_VIRTUAL_DESTRUCTOR(name) \
public:                                 \
    virtual ~name() {}
#endif

#endif
