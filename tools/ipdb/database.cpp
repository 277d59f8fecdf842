#include "database.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ip_check.h"
#include "usage.h"

namespace ipdb {

std::string DamagedMessage(const std::string &path, const std::string &fault)
{
    // Sized for any path: the message is the format with both texts in it.
    std::vector<char> message(sizeof(IP_CHECK_DAMAGED_FORMAT) + path.size() + fault.size());
    FormatIpDataDamage(message.data(), message.size(), path.c_str(), fault.c_str());
    return message.data();
}

bool Database::Open(const std::string &path, HeaderCheck check, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        *error = "cannot open database " + path + ": no such file (check the path)";
        return false;
    }
    char fault[IP_CHECK_FAULT_LENGTH];
    if (!fs::is_regular_file(status)) {
        // A directory or a device is no database, damaged or not: every
        // command says what it is, in the words of the extension's check.
        CheckIpDataFile(path.c_str(), fault, sizeof(fault));
        *error = "cannot open database " + path + ": " + fault + " (name the qqwry.dat file)";
        return false;
    }
    errno = 0;
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        *error = "cannot open database " + path + ": " +
                 (errno != 0 ? std::strerror(errno) : "unknown error") + " (check the permissions)";
        return false;
    }
    // The reader closes the stream; the file's bytes are read through it,
    // and the load check is made on them, so that a read that fails is
    // told as what it is rather than as a damaged header. The header the
    // reader reads as it takes the stream is the start of the first run:
    // the stream's buffer holds it for the run.
    m_reader.Adopt(fp);
    if (m_reader.ReadFailed()) {
        *error = ReadFailure(m_reader, path);
        return false;
    }
    const uint64_t expectedSize = fs::file_size(path, ec);
    if (!m_file.Read(m_reader, path, ec ? 0 : expectedSize, error)) {
        return false;
    }
    // From here on the reader answers from the bytes just read: no command
    // reads the file again.
    m_reader.Attach(m_file.data(), static_cast<size_t>(m_file.size()));
    const size_t headerBytes = m_file.size() < HEADER_LENGTH ? static_cast<size_t>(m_file.size()) : HEADER_LENGTH;
    if (check == HeaderCheck::Required &&
        !CheckIpDataHeader(m_file.data(), headerBytes, m_file.size(), fault, sizeof(fault))) {
        *error = DamagedMessage(path, fault);
        return false;
    }
    return true;
}

bool StartCommand(const std::string &command, const Arguments &args, const std::vector<std::string> &known,
                  Options *options, int *status, const std::vector<std::string> &valued)
{
    std::string problem;
    if (!ParseOptions(args, known, options, &problem, valued)) {
        *status = UsageError(command, problem);
        return false;
    }
    if (options->help) {
        *status = ShowHelp(command);
        return false;
    }
    return true;
}

bool OpenForCommand(const std::string &command, const std::string &path, HeaderCheck check, Database *db)
{
    std::string problem;
    if (!db->Open(path, check, &problem)) {
        std::fprintf(stderr, "ipdb %s: %s\n", command.c_str(), problem.c_str());
        return false;
    }
    return true;
}

bool StartDescribing(const std::string &command, const Arguments &args, Options *options, Database *db, int *status)
{
    if (!StartCommand(command, args, {}, options, status)) {
        return false;
    }
    if (options->positional.size() != 1) {
        *status = UsageError(command, command + " needs exactly one database file");
        return false;
    }
    if (!OpenForCommand(command, options->positional[0], HeaderCheck::Reported, db)) {
        *status = EXIT_FAILED;
        return false;
    }
    return true;
}

std::string DamageSummary(const qqwry::VerifyReport &report)
{
    if (!report.headerFault.empty()) {
        return report.headerFault;
    }
    std::string summary = report.listed.empty() ? std::string("it has problems") : report.listed.front();
    if (report.problems > 1) {
        summary += " (and " + std::to_string(report.problems - 1) + " more problem" +
                   (report.problems > 2 ? "s" : "") + ", in " + std::to_string(report.damagedRecords) + " of " +
                   std::to_string(report.records) + " records in all)";
    }
    return summary;
}

std::string_view Utf8View(CIpReader *reader, const char *text, size_t size)
{
    const char *utf8 = reader->ANSIToUTF8(text, size);
    // The Windows build refuses texts whose UTF-8 form is too long.
    return utf8 == nullptr ? std::string_view() : std::string_view(utf8);
}

std::string ToUtf8(CIpReader *reader, const std::string &text)
{
    return std::string(Utf8View(reader, text.data(), text.size()));
}

void WriteOut(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}
}  // namespace ipdb
