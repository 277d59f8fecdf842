#ifndef KVO_TESTS_TOOLS_IPDB_RUNNER_H
#define KVO_TESTS_TOOLS_IPDB_RUNNER_H

// Runs the built ipdb through the shell, with standard input from a file
// and both outputs captured, and converts texts between UTF-8 and GBK the
// way an admin would with iconv.

#include <sys/wait.h>

#include <iconv.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace ipdb_test {

struct Result {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string &arg)
{
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

class Runner {
public:
    // shellPrefix runs before ipdb in the same shell, to set limits or
    // redirect differently (a later redirection of the same stream wins).
    Result Run(const std::vector<std::string> &args, const std::string &input = std::string(),
               const std::string &shellPrefix = std::string(), const std::string &shellSuffix = std::string()) const
    {
        const std::string in = m_dir.file("stdin");
        const std::string out = m_dir.file("stdout");
        const std::string err = m_dir.file("stderr");
        kvo_test::WriteFile(in, input);
        std::string command = shellPrefix + ShellQuote(m_program);
        for (const std::string &arg : args) {
            command += " " + ShellQuote(arg);
        }
        command += " <" + ShellQuote(in) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err) + shellSuffix;
        int raw = std::system(command.c_str());
        Result result;
        if (raw != -1 && WIFEXITED(raw)) {
            result.status = WEXITSTATUS(raw);
        }
        result.out = kvo_test::ReadFile(out);
        result.err = kvo_test::ReadFile(err);
        return result;
    }

    // Runs this copy of ipdb instead of the build's.
    void UseProgram(const std::string &program) { m_program = program; }

private:
    kvo_test::TempDir m_dir;
    std::string m_program = KVO_IPDB_PATH;
};

// Whole-text conversion; throws when the text does not convert, so that a
// broken fixture fails loudly instead of comparing garbage.
inline std::string Convert(const std::string &text, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("no iconv converter from ") + from + " to " + to);
    }
    std::string input = text;
    std::string output(text.size() * 4 + 16, '\0');
    char *inPtr = &input[0];
    size_t inLeft = input.size();
    char *outPtr = &output[0];
    size_t outLeft = output.size();
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0) {
        throw std::runtime_error(std::string("text does not convert from ") + from + " to " + to);
    }
    output.resize(output.size() - outLeft);
    return output;
}

inline std::string ToGbk(const std::string &utf8) { return Convert(utf8, "GBK", "UTF-8"); }
inline std::string FromGbk(const std::string &gbk) { return Convert(gbk, "UTF-8", "GBK"); }

inline std::string SampleTsv() { return kvo_test::ReadFile(KVO_SAMPLE_TSV); }

// The lines of a text, each without its line feed.
inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t feed = text.find('\n', begin);
        if (feed == std::string::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, feed - begin));
        begin = feed + 1;
    }
    return lines;
}

inline bool Exists(const std::string &path)
{
    return std::filesystem::exists(path);
}

// A test's own runner and scratch directory, with the sample database built
// from data/sample.tsv by `ipdb build --utf8`.
class SampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dir.file("qqwry.dat");
        Result built = run.Run({"build", "--utf8", KVO_SAMPLE_TSV, db});
        ASSERT_EQ(built.status, 0) << built.err;
    }

    Runner run;
    kvo_test::TempDir dir;
    std::string db;
};

}  // namespace ipdb_test

#endif
