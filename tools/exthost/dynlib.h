#ifndef KVO_EXTHOST_DYNLIB_H
#define KVO_EXTHOST_DYNLIB_H

// The one place that knows how this platform loads a shared library: the
// rest of the host is the same on Linux and Windows.

#include <string>

namespace exthost {

class DynLib {
public:
    DynLib() = default;
    ~DynLib();
    DynLib(const DynLib &) = delete;
    DynLib &operator=(const DynLib &) = delete;

    // Loads the library; false with the system's reason in *error.
    bool Open(const std::string &path, std::string *error);
    // Address of an exported symbol, or null.
    void *Symbol(const char *name) const;
    // Unloads the library; the library's static objects are destroyed here
    // when this was its last user.
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

private:
    void *m_handle = nullptr;
};

}  // namespace exthost

#endif
