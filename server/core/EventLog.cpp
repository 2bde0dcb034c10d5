/*
 * Formats and writes pelorind's log events. FormatEvent builds the key=value line. LogEvent sends
 * that line to the systemd journal, with each field also as its own journal field, when stderr is
 * the journal's stream; otherwise it writes the line to stderr under a lock. Pseudonym hashes
 * sensitive text with a key made once per process.
 */
#include "server/core/EventLog.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <vector>

namespace pelorind {
namespace {

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "error";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Info:
        break;
    }
    return "info";
}

void AppendValue(std::string& out, std::string_view value) {
    // A non-empty value without blanks, quotes, = or backslash is written bare; any other, the
    // empty one too, is quoted with quote and backslash escaped and line breaks turned to spaces,
    // so a b gives "a b" and empty gives "".
    if (!value.empty() && value.find_first_of(" \t\r\n\"=\\") == std::string_view::npos) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    out += '"';
}

// systemd sets JOURNAL_STREAM to the device and inode of the stream it
// connected stderr to; only then does the journal get the fields.
bool StderrIsJournal() {
    // Decided once per process: JOURNAL_STREAM must equal stderr's device:inode exactly, otherwise
    // events go to stderr as plain lines.
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        struct stat status {};
        if (stream == nullptr || fstat(2, &status) != 0)
            return false;
        return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) == stream;
    }();
    return journal;
}

std::string FieldName(std::string_view key) {
    std::string name = "PELORIND_";
    // Lowercase letters are upper-cased, capitals and digits kept, anything else becomes an
    // underscore: peer gives PELORIND_PEER, x-y gives PELORIND_X_Y.
    for (const char c : key)
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c
                                                                   : '_';
    return name;
}

void SendToJournal(LogLevel level, std::string_view event, const std::string& line,
                   std::initializer_list<LogField> fields) {
    std::vector<std::string> texts;
    texts.reserve(fields.size() + 3);
    texts.push_back("MESSAGE=" + line);
    // The enum values are the syslog priorities, so the number is passed as it is.
    texts.push_back("PRIORITY=" + std::to_string(static_cast<int>(level)));
    texts.push_back("PELORIND_EVENT=" + std::string(event));
    for (const auto& [key, value] : fields)
        texts.push_back(FieldName(key) + "=" + std::string(value));
    std::vector<iovec> parts;
    parts.reserve(texts.size());
    // The iovecs point into texts, which is complete before this loop and unchanged after, so the
    // pointers stay valid through the send.
    for (std::string& text : texts)
        parts.push_back({text.data(), text.size()});
    sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}

} // namespace

std::string FormatEvent(LogLevel level, std::string_view event,
                        std::initializer_list<LogField> fields) {
    std::string line = "level=";
    line += LevelName(level);
    line += " event=";
    AppendValue(line, event);
    for (const auto& [key, value] : fields) {
        line += ' ';
        line += key;
        line += '=';
        AppendValue(line, value);
    }
    return line;
}

void LogEvent(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) {
    const std::string line = FormatEvent(level, event, fields);
    if (StderrIsJournal()) {
        SendToJournal(level, event, line, fields);
        return;
    }
    static std::mutex mutex; // whole lines, never interleaved
    std::lock_guard lock(mutex);
    std::cerr << "pelorind: " << line << std::endl;
}

std::string Pseudonym(std::string_view text) {
    // The key is drawn on first use and never stored, so pseudonyms match only within one process;
    // a failing sodium_init aborts since no key could be made.
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k(crypto_generichash_KEYBYTES);
        if (sodium_init() < 0)
            std::abort();
        randombytes_buf(k.data(), k.size());
        return k;
    }();
    unsigned char hash[8];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), key.data(), key.size());
    // Eight hash bytes give 16 hex digits, plus room for the terminating zero.
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

} // namespace pelorind
