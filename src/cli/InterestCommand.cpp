// pelorin-cli interest list|add|delete.
#include "cli/MemberCommands.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/member/Interest.h"
#include "core/member/MemberExchange.h"
#include "core/net/TplSocket.h"
#include "pelorin/version.h"

#include <algorithm>
#include <ostream>

namespace pelorin::cli {

namespace {

// Column order of the TSV output; FormatInterest writes each record's fields in this same order.
constexpr const char* kInterestTsvHeader =
    "LinkID\tKeyword\tMarketName\tSubject\tPrice\tPriceText\tRegDate\tItemURL\tMarketRank\t"
    "IsDonationPage\tLoginKind\tCheatNumber\tCheatCount";

// Converts the nine text fields from code page 949 to UTF-8 once, in the order of texts, so u[0]
// to u[8] stand for LinkID to CheatNumber in both layouts. Numeric fields go through
// std::to_string, so IsDonationPage is written as a number, not a JSON true or false.
std::string FormatInterest(const member::InterestRecord& r, bool json) {
    const TplItemInfo& i = r.Item;
    const std::string texts[] = {i.LinkID,  r.Keyword, r.MarketName, r.Subject,    r.PriceText,
                                 r.RegDate, i.ItemURL, i.LoginKind,  i.CheatNumber};
    std::string u[std::size(texts)];
    for (std::size_t k = 0; k < std::size(texts); ++k)
        u[k] = Cp949ToUtf8(texts[k]);
    if (json)
        return "{\"LinkID\":" + JsonString(u[0]) + ",\"Keyword\":" + JsonString(u[1]) +
               ",\"MarketName\":" + JsonString(u[2]) + ",\"Subject\":" + JsonString(u[3]) +
               ",\"Price\":" + std::to_string(i.Price) + ",\"PriceText\":" + JsonString(u[4]) +
               ",\"RegDate\":" + JsonString(u[5]) + ",\"ItemURL\":" + JsonString(u[6]) +
               ",\"MarketRank\":" + std::to_string(i.MarketRank) +
               ",\"IsDonationPage\":" + std::to_string(i.IsDonationPage) +
               ",\"LoginKind\":" + JsonString(u[7]) + ",\"CheatNumber\":" + JsonString(u[8]) +
               ",\"CheatCount\":" + std::to_string(i.CheatCount) + "}";
    return TsvField(u[0]) + "\t" + TsvField(u[1]) + "\t" + TsvField(u[2]) + "\t" + TsvField(u[3]) +
           "\t" + std::to_string(i.Price) + "\t" + TsvField(u[4]) + "\t" + TsvField(u[5]) + "\t" +
           TsvField(u[6]) + "\t" + std::to_string(i.MarketRank) + "\t" +
           std::to_string(i.IsDonationPage) + "\t" + TsvField(u[7]) + "\t" + TsvField(u[8]) + "\t" +
           std::to_string(i.CheatCount);
}

// A listing number is one to twenty ASCII digits: "00123" passes, while "", "-5", "12a" and a
// 21-digit string are refused.
bool IsLinkId(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A keyword as one field: control characters (separators among them) become
// blanks, as the server stores them.
std::string KeywordField(const std::string& utf8) {
    // Works on the text after K. Each byte below 0x20 becomes a blank, so "red\tbag" is sent as
    // "red bag"; bytes of 0x80 and above are kept because the test is on unsigned char.
    std::string keyword = K(utf8);
    for (char& c : keyword)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return keyword;
}

// Every record received is printed even when the list is incomplete; the failure is told and
// EXIT_BAD_REPLY returned only afterwards, so out may hold a partial list. The count goes to err
// so that out carries rows only.
int List(net::TplSocket& socket, const MemberLogin& m, bool json, std::ostream& out,
         std::ostream& err) {
    member::InterestList list;
    if (!member::RequestInterestItems(socket, m.email, list))
        return ReportSocketFailure(socket, err);
    if (!json)
        out << kInterestTsvHeader << "\n";
    for (const auto& r : list.Records)
        out << FormatInterest(r, json) << "\n";
    if (!list.Complete) {
        SayLine(err, K("관심물품을 불러오는데 실패하였습니다.") + " (" + list.Error + ")");
        return EXIT_BAD_REPLY;
    }
    err << list.Records.size() << " interest items\n";
    return EXIT_OK;
}

// The rule for interest add admits exactly one operand, so operands[0] exists; an absent --keyword
// is sent as an empty keyword.
int Add(net::TplSocket& socket, const MemberLogin& m, const MemberCommandLine& l,
        std::ostream& err) {
    const std::string& linkId = l.operands[0];
    std::string reply;
    if (!net::Exchange(
            socket,
            member::InterestAddRequest(m.email, linkId, KeywordField(l.keyword.value_or(""))),
            reply))
        return ReportSocketFailure(socket, err);
    // Added gives EXIT_OK. AlreadyKept and Refused both give EXIT_REFUSED, and Refused also shows
    // the raw reply.
    switch (member::DecodeInterestAddReply(reply)) {
    case member::InterestAddStatus::Added:
        err << "listing " << linkId << " kept as an interest item\n";
        return EXIT_OK;
    case member::InterestAddStatus::AlreadyKept:
        SayLine(err, K("이미 등록된 물품입니다."));
        return EXIT_REFUSED;
    case member::InterestAddStatus::Refused:
        break;
    }
    SayLine(err, K("관심물품 등록 오류입니다.") + " (" + reply + ")");
    return EXIT_REFUSED;
}

// Only the reply "0" counts as success. With --all the parser has ensured there are no operands,
// so InterestDeleteRequest gets an empty list and a fixed message replaces the count.
int Delete(net::TplSocket& socket, const MemberLogin& m, const MemberCommandLine& l,
           std::ostream& err) {
    std::string reply;
    if (!net::Exchange(socket, member::InterestDeleteRequest(m.email, l.operands), reply))
        return ReportSocketFailure(socket, err);
    if (reply != "0") {
        SayLine(err, K("관심물품 삭제 오류입니다.") + " (" + reply + ")");
        return EXIT_REFUSED;
    }
    if (l.all)
        err << "every interest item deleted\n";
    else
        err << l.operands.size() << " interest items deleted\n";
    return EXIT_OK;
}

} // namespace

// Every operand is checked before login, so a bad LINKID costs no password prompt or connection.
// The parser admits only list, add and delete, so any subcommand other than list or add is delete.
int RunInterestCommand(const MemberCommandLine& l, std::ostream& out, std::ostream& err) {
    for (const std::string& id : l.operands)
        if (!IsLinkId(id)) {
            err << "LINKID must be a listing number, not '" << id << "'\n";
            return EXIT_USAGE;
        }
    return RunAsMember(l.options, err, [&](net::TplSocket& socket, const MemberLogin& m) {
        if (l.subcommand == "list")
            return List(socket, m, l.options.common.json, out, err);
        if (l.subcommand == "add")
            return Add(socket, m, l, err);
        return Delete(socket, m, l, err);
    });
}

} // namespace pelorin::cli
