// pelorin-wire: a protocol debugging tool.
//
//   pelorin-wire encipher            stdin -> stdout, raw bytes
//   pelorin-wire decipher            stdin -> stdout, raw bytes
//   pelorin-wire send HOST:PORT CODE [FIELD...] [--prefix P] [--timeout MS]
//                [--connect-timeout MS] [--plain]
//
// send makes one request (fields joined by 0x01, code page 949, enciphered
// unless --plain) and prints every reply frame until the peer closes the
// connection or a read times out. Fields on the command line are UTF-8;
// bodies are printed as UTF-8 with separators and other control bytes shown
// as <01>, <02>, ... (a line break follows each <02>). It dials the given
// port directly and never reads or writes the settings store.
#include "core/common/Cp949.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "pelorin/version.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pelorin;
using namespace pelorin::net;

// Returns 2 so every caller can hand it straight back as the exit status.
int Usage() {
    std::fprintf(stderr,
                 "usage: pelorin-wire encipher | decipher   (standard input to standard output)\n"
                 "       pelorin-wire send HOST:PORT CODE [FIELD...] [--prefix P] [--timeout MS]\n"
                 "                    [--connect-timeout MS] [--plain]\n"
                 "  --prefix P   version prefix sent ahead of the request (default %s;\n"
                 "               an empty P sends none)\n"
                 "  --timeout MS read time-out per reply (default 5000)\n"
                 "  --plain      neither encipher the request nor decipher the replies\n",
                 PELORIN_VERSION);
    return 2;
}

// Reads until fread returns 0, which covers both end of file and a read error without telling them
// apart.
std::string ReadAll(std::FILE* f) {
    std::string data;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    return data;
}

// True only when every byte was written and the flush succeeded.
bool WriteAll(std::string_view data) {
    return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() &&
           std::fflush(stdout) == 0;
}

// Code page 949 bytes -> UTF-8 with control bytes made visible.
std::string Visible(std::string_view cp949) {
    // Converting before escaping keeps characters whole: every byte of a multibyte UTF-8 character
    // is 0x80 or above, so only single-byte controls match. For example, a 0x01 byte prints as
    // <01>, and RECORD_SEP is also followed by a line break.
    const std::string utf8 = Cp949ToUtf8(cp949);
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) {
            // Room for the four characters of "<XX>" and the terminator.
            char tag[8];
            std::snprintf(tag, sizeof tag, "<%02X>", c);
            out += tag;
            if (c == static_cast<unsigned char>(RECORD_SEP))
                out += '\n';
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Accepts only text that stoi consumes entirely: "12x" gives nullopt, and an out-of-range or
// non-numeric value makes stoi throw, which also gives nullopt.
std::optional<int> ParseInt(const std::string& s) {
    try {
        std::size_t used = 0;
        const int v = std::stoi(s, &used);
        if (used == s.size())
            return v;
    } catch (...) {
    }
    return std::nullopt;
}

int Send(const std::vector<std::string>& args) {
    std::string prefix = PELORIN_VERSION;
    int readTimeout = 5000;
    int connectTimeout = 3000;
    bool cipher = true;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after an option and advances i past it, so the value is not seen
        // again as a positional; nullopt when the option is last.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == "--prefix") {
            auto v = value();
            if (!v)
                return Usage();
            prefix = *v;
        } else if (a == "--timeout" || a == "--connect-timeout") {
            auto v = value();
            auto n = v ? ParseInt(*v) : std::nullopt;
            if (!n)
                return Usage();
            (a == "--timeout" ? readTimeout : connectTimeout) = *n;
        } else if (a == "--plain") {
            cipher = false;
        } else {
            positional.push_back(a);
        }
    }
    // Needs at least HOST:PORT and the request code; further positionals are fields.
    if (positional.size() < 2)
        return Usage();
    const std::string& target = positional[0];
    // Splitting at the last colon keeps IPv6 colons in the host: "[::1]:50147" gives port 50147
    // and host "[::1]", stripped to "::1" below.
    const auto colon = target.rfind(':');
    const auto port =
        colon == std::string::npos ? std::nullopt : ParseInt(target.substr(colon + 1));
    if (!port || *port <= 0 || *port > 65535) {
        std::fprintf(stderr, "pelorin-wire: expected HOST:PORT, got \"%s\"\n", target.c_str());
        return 2;
    }
    std::string host = target.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2); // [::1]:50147

    // Fields and code are converted from UTF-8 to code page 949 before the request is built.
    std::vector<std::string> fields;
    for (std::size_t i = 2; i < positional.size(); ++i)
        fields.push_back(Utf8ToCp949(positional[i]));
    const std::string request = BuildRequest("", Utf8ToCp949(positional[1]), fields);

    TplSocket socket(prefix);
    if (!socket.ConnectTo(host, *port, connectTimeout, readTimeout)) {
        std::fprintf(stderr, "pelorin-wire: connect failed: code %d %s\n", socket.ErrorCode,
                     Cp949ToUtf8(socket.ErrorText).c_str());
        return 1;
    }
    // Echoes the request with control bytes made visible, the prefix shown ahead of it when set.
    std::printf("-> %s%s (%zu fields)\n",
                socket.VersionPrefix.empty() ? "" : (socket.VersionPrefix + "<04><04>").c_str(),
                Visible(request).c_str(), fields.size());
    if (!socket.SendRequest(request, cipher)) {
        std::fprintf(stderr, "pelorin-wire: send failed: code %d %s\n", socket.ErrorCode,
                     Cp949ToUtf8(socket.ErrorText).c_str());
        return 1;
    }
    int frames = 0;
    // A failed read whose body is an error body is still printed as a counted frame with its error
    // code; any other failure ends the loop.
    for (;;) {
        std::string body, code;
        const bool ok = socket.ReceiveReply(body, code, cipher);
        const bool errorReply = !ok && IsErrorBody(body);
        if (!ok && !errorReply) {
            if (socket.ErrorCode == 0)
                std::printf("-- end after %d frame(s): %s\n", frames,
                            Cp949ToUtf8(socket.ErrorText).c_str());
            else
                std::printf("-- end after %d frame(s): code %d %s\n", frames, socket.ErrorCode,
                            Cp949ToUtf8(socket.ErrorText).c_str());
            break;
        }
        ++frames;
        std::printf("[%d] code %s, %zu bytes%s\n", frames, Visible(code).c_str(), body.size(),
                    errorReply ? (", error " + std::to_string(socket.ErrorCode)).c_str() : "");
        std::printf("%s\n", Visible(body).c_str());
        std::fflush(stdout);
    }
    // Returns 0 however the reply loop ended, since the loop only ends when a read fails, as when
    // the peer closes or a read times out.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "encipher" || command == "decipher") {
        // encipher and decipher take no further arguments; the data comes only from standard
        // input.
        if (argc != 2)
            return Usage();
        const std::string in = ReadAll(stdin);
        if (command == "encipher") {
            const std::string out = EncipherPayload(in);
            // An empty result is reported as a failure.
            if (out.empty()) {
                std::fprintf(stderr, "pelorin-wire: encipherment failed\n");
                return 1;
            }
            return WriteAll(out) ? 0 : 1;
        }
        // Inputs under 16 bytes are refused before DecipherPayload is called.
        if (in.size() < 16) {
            std::fprintf(stderr, "pelorin-wire: %zu bytes are too few to decipher (at least 16)\n",
                         in.size());
            return 1;
        }
        return WriteAll(DecipherPayload(in)) ? 0 : 1;
    }
    if (command == "send")
        return Send(std::vector<std::string>(argv + 2, argv + argc));
    return Usage();
}
