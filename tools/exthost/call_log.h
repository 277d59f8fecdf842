#ifndef KVO_EXTHOST_CALL_LOG_H
#define KVO_EXTHOST_CALL_LOG_H

// Every call an extension makes into the host's interfaces, in order, so
// that tests can hold a load to the exact sequence a server sees.

#include <string>
#include <vector>

namespace SourceMod {
class IExtension;
}

namespace exthost {

struct HostCall {
    // The interface, the method and what it was given, as
    // "IShareSys::RegisterLibrary(kvo_dozorir)".
    std::string text;
    // The extension handle passed with the call; null for calls without one.
    SourceMod::IExtension *owner;
};

class CallLog {
public:
    void Add(std::string text, SourceMod::IExtension *owner = nullptr) { m_calls.push_back({std::move(text), owner}); }
    const std::vector<HostCall> &Calls() const { return m_calls; }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const HostCall &call : m_calls) {
            texts.push_back(call.text);
        }
        return texts;
    }

private:
    std::vector<HostCall> m_calls;
};

}  // namespace exthost

#endif
