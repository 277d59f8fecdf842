// A library that needs the C++ runtime, as the extension would after a
// careless change: the dependency check must reject it.

#include <stdexcept>
#include <string>

extern "C" __attribute__((visibility("default"))) int ProbeLength(const char *psz)
{
    std::string text(psz);
    if (text.empty()) {
        throw std::runtime_error("empty");
    }
    return static_cast<int>(text.size());
}
