/*
 * Reads pelorind.conf into the same flag and value pairs the command line uses, and writes a
 * configuration back in that format. ReadConfigFile stats the file and parses it as TOML. It then
 * takes the top-level keys in file order, matches each to a ServerOption by name, turns its value
 * into command-line text and refuses a password in a file others can read. The first problem stops
 * it with a FILE:LINE: message, and EffectiveConfig goes the other way, one line per option,
 * masked through ShownValue.
 */
#include "server/core/ConfigFile.h"

#include "server/core/ServerOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <toml++/toml.h>

namespace pelorind {
namespace {

// Letters to change to turn a into b: a mistyped key is shown its option.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Levenshtein distance kept in one row: row[j] is the distance from a's first i letters to b's
    // first j, diagonal the previous row's value at j-1; prot against port gives 2.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string UnknownKey(std::string_view key) {
    std::string error = "unknown key '" + std::string(key) + "'";
    // The first option within two edits, in ServerOptions order, is suggested; a key further from
    // every name gets no hint.
    for (const ServerOption& o : ServerOptions())
        if (EditDistance(key, o.name) <= 2)
            return error + " (did you mean '" + o.name + "'?)";
    return error;
}

// The value as the command line would give it, or an error.
std::string ValueText(const ServerOption& option, const toml::node& node, std::string& error) {
    if (option.kind == ServerOption::Kind::Number) {
        // Only TOML integers and strings are accepted; a float, boolean, array or table is the
        // wrong type and yields an empty text with error set.
        if (const auto* number = node.as_integer())
            return std::to_string(number->get());
        error = std::string(option.name) + " takes a whole number";
    } else {
        if (const auto* text = node.as_string())
            return text->get();
        error = std::string(option.name) + " takes a text in quotes";
    }
    return {};
}

std::string Where(const std::filesystem::path& file, long line) {
    return file.string() + ":" + std::to_string(line) + ": ";
}

} // namespace

bool ReadConfigFile(const std::filesystem::path& file, std::vector<ConfigEntry>& entries,
                    std::string& error) {
    struct stat status {};
    // stat runs before parsing so a missing file gets the system's error text, and its mode bits
    // are kept for the password check.
    if (stat(file.c_str(), &status) != 0) {
        error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    toml::table table;
    try {
        table = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        error = Where(file, e.source().begin.line) + std::string(e.description());
        return false;
    }
    // In the order of the file, so that the first mistake is the one reported.
    std::vector<std::pair<long, std::string_view>> keys;
    // Sorting by line puts the keys in file order.
    for (const auto& [key, node] : table)
        keys.emplace_back(node.source().begin.line, key.str());
    std::sort(keys.begin(), keys.end());
    std::vector<ConfigEntry> read;
    for (const auto& [line, key] : keys) {
        const auto options = ServerOptions();
        const auto option =
            std::find_if(options.begin(), options.end(),
                         [name = key](const ServerOption& o) { return name == o.name; });
        if (option == options.end()) {
            error = Where(file, line) + UnknownKey(key);
            return false;
        }
        std::string why;
        std::string value = ValueText(*option, *table.get(key), why);
        if (!why.empty()) {
            error = Where(file, line) + why;
            return false;
        }
        // ShownValue differs from the value only for an option it masks, which marks a password;
        // S_IROTH means any user may read the file.
        if (ShownValue(*option, value) != value && (status.st_mode & S_IROTH) != 0) {
            error = Where(file, line) + option->name +
                    " holds a password but the file is readable by everyone (chmod o-r " +
                    file.string() + ")";
            return false;
        }
        // The flag gets its -- so ParseCommandLine can parse the pair as arguments.
        read.push_back({std::string("--") + option->name, std::move(value), line});
    }
    // entries is replaced only on success; on any error it keeps what it held.
    entries = std::move(read);
    return true;
}

std::string EffectiveConfig(const ServerConfig& config) {
    std::ostringstream out;
    for (const ServerOption& o : ServerOptions()) {
        const std::string value = ShownValue(o, o.show(config));
        // An empty value becomes a comment line, so the output holds no key with an empty value.
        if (value.empty()) {
            out << "# " << o.name << " is not set\n";
            continue;
        }
        out << o.name << " = ";
        if (o.kind == ServerOption::Kind::Number)
            out << value;
        else
            out << toml::value<std::string>(value);
        out << "\n";
    }
    return out.str();
}

} // namespace pelorind
