// A host method that an extension of this kind should never call stops the
// stand-in host with the method's name. The slots come from the table the
// ABI check holds, so this also shows that the host serves each slot under
// the name the server gives it.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "extension_handle.h"
#include "script_context.h"
#include "share_sys.h"
#include "unexpected.h"

namespace {

#if !defined(_WIN32)

struct Slot {
    // Without its namespace, as the message names it; the script context's
    // line stays with it (line1_12::IPluginContext), since each line has a
    // table of its own.
    std::string cls;
    std::string method;
    int itanium;
};

std::vector<Slot> ReadItaniumSlots()
{
    std::vector<Slot> slots;
    std::ifstream in(KVO_SLOT_TABLE);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string cls, method, itanium, microsoft;
        if (!(fields >> cls >> method >> itanium >> microsoft) || itanium == "-") {
            continue;
        }
        slots.push_back({cls.substr(cls.find("::") + 2), method, std::stoi(itanium)});
    }
    return slots;
}

// Calls the method in a slot of obj's table, as an extension that declared
// the slot would. Every unexpected method stops before it looks at its
// arguments, so passing only the object is enough on this ABI, where the
// object is the first argument of every member call.
void CallSlot(void *obj, int slot)
{
    typedef void (*Method)(void *);
    Method *table = *static_cast<Method **>(obj);
    table[slot](obj);
}

TEST(UnexpectedCallDeathTest, EveryMethodTheExtensionMustNotCallStopsTheHostByName)
{
    // What the host serves, so does not stop on; IExtensionInterface is
    // the extension's side.
    const std::set<std::string> served = {
        "SMInterface::GetInterfaceVersion", "SMInterface::GetInterfaceName", "SMInterface::IsVersionCompatible",
        "ISourceMod::GetGamePath", "ISourceMod::GetSourceModPath", "ISourceMod::BuildPath",
        "ISourceMod::LogMessage", "ISourceMod::LogError",
        "IShareSys::RequestInterface", "IShareSys::AddNatives", "IShareSys::RegisterLibrary",
        "IExtension::IsLoaded", "IExtension::GetAPI",
        "IPluginContext::~[complete]", "IPluginContext::~[deleting]",
        "IPluginContext::LocalToString", "IPluginContext::StringToLocal", "IPluginContext::ThrowNativeError",
    };
    exthost::Core core("/srv/sm");
    exthost::ShareSys share(&core);
    exthost::ExtensionHandle handle;
    exthost::ScriptContext ctx(64);
    const std::map<std::string, void *> objects = {
        {"ISourceMod", &core},
        {"IShareSys", &share},
        {"IExtension", &handle},
        {"line1_12::IPluginContext", ctx.Table1_12()},
        {"line1_13::IPluginContext", ctx.Table1_13()},
    };

    std::vector<Slot> slots = ReadItaniumSlots();
    ASSERT_GT(slots.size(), 100u) << "cannot read " << KVO_SLOT_TABLE;
    int nChecked = 0;
    for (const Slot &slot : slots) {
        std::string name = slot.cls.substr(slot.cls.rfind(':') + 1) + "::" + slot.method;
        auto object = objects.find(slot.cls);
        if (object == objects.end() || served.count(name) != 0) {
            continue;
        }
        EXPECT_EXIT(CallSlot(object->second, slot.itanium), ::testing::ExitedWithCode(exthost::kUnexpectedCallStatus),
                    "^unexpected call to " + name + "\n$")
            << name << " in slot " << slot.itanium;
        ++nChecked;
    }
    // 22 of ISourceMod, 11 of IShareSys, 7 of IExtension, 59 of 1.12's
    // IPluginContext and 39 of 1.13's.
    EXPECT_EQ(138, nChecked);
}

#endif

TEST(UnexpectedCallDeathTest, PathTypesOtherThanTheSourcemodDirectoryStopTheHost)
{
    exthost::Core core("/srv/sm");
    char szBuf[64];
    EXPECT_EXIT(core.BuildPath(SourceMod::Path_Game, szBuf, sizeof(szBuf), "x"),
                ::testing::ExitedWithCode(exthost::kUnexpectedCallStatus),
                "unexpected call to ISourceMod::BuildPath with a path type other than Path_SM");
}

}  // namespace
