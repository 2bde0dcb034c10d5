#pragma once

// A market that pushes its listings to pelorind's web host, and the
// operator's `pelorind markets` commands that let it.
//
//   MarketPush market(server, "알뜰캠핑장터");   // adds it, takes a token
//   PushReply r = market.Push(JsonLine({{"id", "a1"}, ...}));

#include "support/PelorindFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace pelorin::test {

struct ProgramRun {
    int status = -1;
    std::string out; // standard output; standard error goes to the test's
};
// Runs the build's pelorind with these arguments and waits for it.
ProgramRun RunPelorind(const std::vector<std::string>& args);

struct PushReply {
    int status = 0;
    std::string body;
    std::string retryAfter;
    std::vector<std::string> lines; // the body's lines
};

class MarketPush {
public:
    // Adds the market (UTF-8 name) to the server's database and takes a
    // token; gtest failures when either does not work.
    MarketPush(const PelorindProcess& server, std::string name);

    PushReply Push(const std::string& body) const { return PushWith(token_, body); }
    PushReply PushWith(const std::string& token, const std::string& body) const;
    const std::string& Token() const { return token_; }
    const std::string& Name() const { return name_; }
    std::string NewToken() const;
    void RevokeTokens() const;

private:
    std::vector<std::string> Where() const;

    const PelorindProcess& server_;
    std::string name_;
    std::string token_;
};

// One JSON object as a line of a pushed body, from UTF-8 names and values;
// a raw value is JSON already (a number, an array).
struct JsonField {
    std::string name;
    std::string value;
    bool raw = false; // written as is (a number, an array)
};
std::string JsonLine(const std::vector<JsonField>& fields);

// One item cross-posted: the same subject, seller and price pushed to each
// market (UTF-8 names, added as needed), its id there idPrefix + the
// market's name. False unless every market took it.
struct CrossPost {
    std::string idPrefix;
    std::string subject;
    std::string seller;
    std::string price;
    std::string posted = "2026-12-13T09:30:00+09:00";
};
bool PushToMarkets(const PelorindProcess& server, const std::vector<std::string>& markets,
                   const CrossPost& item);

} // namespace pelorin::test
