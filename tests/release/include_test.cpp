// The script include under SourceMod's switches. There is no SourcePawn
// compiler here, so the include goes through a small model of its
// preprocessor (only the directives SourceMod's own includes use; any other
// fails the test) for every combination of the switches a plugin may have
// set, and the extension entry that results is checked.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Preprocessed {
    std::string text;             // the lines that are compiled
    std::set<std::string> macros; // defined at the end
    std::string error;            // empty when the directives made sense
};

Preprocessed Preprocess(const std::string &source, std::set<std::string> macros)
{
    static const std::regex kDirective(R"(^\s*#\s*(\w+)\s*(.*?)\s*$)");
    static const std::regex kCondition(R"(^(!?)defined\s+(\w+)$)");
    Preprocessed result;
    std::vector<std::pair<bool, bool>> open;  // (this branch taken, enclosing taken) per #if
    auto active = [&] { return open.empty() || (open.back().first && open.back().second); };
    std::istringstream in(source);
    std::string line;
    int number = 0;
    bool ended = false;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (!std::regex_match(line, m, kDirective)) {
            if (active()) {
                result.text += line + "\n";
            }
            continue;
        }
        const std::string keyword = m[1], rest = m[2];
        const std::string where = "line " + std::to_string(number) + ": ";
        std::smatch c;
        if (keyword == "if") {
            if (!std::regex_match(rest, c, kCondition)) {
                result.error = where + "unsupported condition '" + rest + "'";
                break;
            }
            bool defined = macros.count(c[2]) != 0;
            open.emplace_back(c[1].length() != 0 ? !defined : defined, active());
        } else if (keyword == "else" || keyword == "endif") {
            if (open.empty()) {
                result.error = where + "#" + keyword + " without #if";
                break;
            }
            if (keyword == "else") {
                open.back().first = !open.back().first;
            } else {
                open.pop_back();
            }
        } else if (!active()) {
            continue;
        } else if (keyword == "define" || keyword == "undef") {
            std::string name = rest.substr(0, rest.find_first_of(" \t"));
            if (keyword == "define") {
                macros.insert(name);
            } else {
                macros.erase(name);
            }
        } else if (keyword == "endinput") {
            ended = true;
            break;
        } else {
            result.error = where + "unsupported directive #" + keyword;
            break;
        }
    }
    if (result.error.empty() && !ended && !open.empty()) {
        result.error = "an #if is not closed at the end of the file";
    }
    result.macros = macros;
    return result;
}

// The value of "field = N," inside the extension entry, or -1.
int EntryField(const std::string &text, const std::string &field)
{
    std::smatch m;
    const std::regex entry(R"(public Extension __ext_dozorir_kvo =\s*\{([^}]*)\};)");
    if (!std::regex_search(text, m, entry)) {
        return -1;
    }
    const std::string body = m[1];
    if (!std::regex_search(body, m, std::regex("\\b" + field + R"(\s*=\s*(\d+)\s*,)"))) {
        return -1;
    }
    return std::stoi(m[1]);
}

TEST(IncludeTest, EntryFollowsTheSwitches)
{
    const std::string source = kvo_test::ReadFile(KVO_INCLUDE_PATH);
    ASSERT_FALSE(source.empty()) << KVO_INCLUDE_PATH;
    const std::regex optional(
        R"(public void __ext_dozorir_kvo_SetNTVOptional\(\)\s*\{\s*MarkNativeAsOptional\("dozorir_kvo"\);\s*\})");

    for (int bits = 0; bits < 8; ++bits) {
        const bool require = bits & 1, autoload = bits & 2, kvoOptional = bits & 4;
        std::set<std::string> before;
        if (require) {
            before.insert("REQUIRE_EXTENSIONS");
        }
        if (autoload) {
            before.insert("AUTOLOAD_EXTENSIONS");
        }
        if (kvoOptional) {
            before.insert("DOZORIR_KVO_OPTIONAL");
        }
        SCOPED_TRACE(std::string("REQUIRE_EXTENSIONS ") + (require ? "on" : "off") + ", AUTOLOAD_EXTENSIONS " +
                     (autoload ? "on" : "off") + ", DOZORIR_KVO_OPTIONAL " + (kvoOptional ? "on" : "off"));

        Preprocessed once = Preprocess(source, before);
        ASSERT_EQ("", once.error);
        const bool required = require && !kvoOptional;
        EXPECT_EQ(required ? 1 : 0, EntryField(once.text, "required"));
        EXPECT_EQ(autoload ? 1 : 0, EntryField(once.text, "autoload"));
        // A non-required extension's native is marked optional, so that the
        // plugin loads without it; a required one's must not be.
        EXPECT_EQ(!required, std::regex_search(once.text, optional));
        EXPECT_TRUE(std::regex_search(once.text, std::regex(R"(native int dozorir_kvo\()")));

        // The plugin's switches are as it left them for the next include.
        std::set<std::string> after = once.macros;
        after.erase("_dozorir_kvo_included");
        EXPECT_EQ(before, after);

        // A second #include adds nothing.
        Preprocessed twice = Preprocess(source, once.macros);
        ASSERT_EQ("", twice.error);
        EXPECT_EQ(std::string::npos, twice.text.find("__ext_dozorir_kvo")) << twice.text;
    }
}

}  // namespace
