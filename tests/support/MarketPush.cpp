/*
 * Drives pelorind's operator commands by running the built binary through the shell and capturing
 * its standard output, and posts NDJSON bodies to the running server's ingest endpoint with
 * httplib. A MarketPush adds its market and takes a token at construction; every command it runs
 * carries the server's storageArgs, so it acts on the same data folder and database as the process
 * already started. PushToMarkets builds a fresh MarketPush per market, so each push runs the add
 * and token commands again.
 */
#include "support/MarketPush.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace pelorin::test {
namespace {

// Single-quotes for the shell, closing the quote around each apostrophe: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

ProgramRun RunPelorind(const std::vector<std::string>& args) {
    std::string command = ShellQuoted(PelorindBinary().string());
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    ProgramRun run;
    // popen runs the line through the shell and standard error is not redirected; a failed popen
    // leaves status -1 and out empty.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n = 0; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    // A child ended by a signal also reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

MarketPush::MarketPush(const PelorindProcess& server, std::string name)
    : server_(server), name_(std::move(name)) {
    std::vector<std::string> add = {"markets", "add", name_, "--rank", "2"};
    for (const std::string& a : Where()) {
        add.push_back(a);
    }
    const ProgramRun added = RunPelorind(add);
    // EXPECT rather than ASSERT, so a failed add is recorded and the token is still requested.
    EXPECT_EQ(added.status, 0) << added.out;
    token_ = NewToken();
}

std::vector<std::string> MarketPush::Where() const {
    return server_.storageArgs;
}

std::string MarketPush::NewToken() const {
    std::vector<std::string> args = {"markets", "token", name_};
    for (const std::string& a : Where()) {
        args.push_back(a);
    }
    const ProgramRun run = RunPelorind(args);
    EXPECT_EQ(run.status, 0) << run.out;
    // Only trailing CR and LF are cut, so the token is the command's output without its line end.
    return Trimmed(run.out);
}

void MarketPush::RevokeTokens() const {
    std::vector<std::string> args = {"markets", "token", name_, "--revoke"};
    for (const std::string& a : Where()) {
        args.push_back(a);
    }
    const ProgramRun run = RunPelorind(args);
    EXPECT_EQ(run.status, 0) << run.out;
}

PushReply MarketPush::PushWith(const std::string& token, const std::string& body) const {
    httplib::Client client(server_.host, server_.httpPort);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    // An empty token sends no Authorization header at all.
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    PushReply reply;
    const auto res = client.Post("/ingest/v1/listings", headers, body, "application/x-ndjson");
    // No response (refused connection, 30 s read timeout) leaves status 0 and every field empty.
    if (!res) {
        return reply;
    }
    reply.status = res->status;
    reply.body = res->body;
    reply.retryAfter = res->get_header_value("Retry-After");
    reply.lines = SplitLines(res->body);
    return reply;
}

std::string JsonLine(const std::vector<JsonField>& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const JsonField& f : fields) {
        // ordered_json keeps fields in the order given; a raw value must be valid JSON or parse
        // throws, and a repeated name keeps its last value.
        object[f.name] =
            f.raw ? nlohmann::ordered_json::parse(f.value) : nlohmann::ordered_json(f.value);
    }
    return object.dump();
}

bool PushToMarkets(const PelorindProcess& server, const std::vector<std::string>& markets,
                   const CrossPost& item) {
    bool all = true;
    for (const std::string& market : markets) {
        const std::string id = item.idPrefix + market;
        const PushReply reply = MarketPush(server, market)
                                    .Push(JsonLine({{"id", id},
                                                    {"subject", item.subject},
                                                    {"url", "https://market.test/item/" + id},
                                                    {"seller", item.seller},
                                                    {"price", item.price, true},
                                                    {"posted", item.posted}}) +
                                          "\n");
        // A failed market does not stop the loop; later markets are still pushed.
        all = all && reply.status == 200;
    }
    return all;
}

} // namespace pelorin::test
