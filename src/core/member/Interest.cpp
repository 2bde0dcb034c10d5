/*
 * Decodes the kept-item (interest) list and builds the IL00, IL02 and IL06 requests. A reply body
 * is split into records at RECORD_SEP and each record into fields at FIELD_SEP.
 * DecodeInterestRecord maps the fields by position into an InterestRecord that wraps a
 * TplItemInfo. Decoding stops at the first bad record, keeping the records before it and the
 * reason. RequestInterestItems sends IL00 through net::Exchange and decodes what comes back.
 */
#include "core/member/Interest.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/member/Account.h"
#include "core/member/MemberExchange.h"
#include "core/net/Protocol.h"

#include <charconv>
#include <optional>

namespace pelorin::member {

namespace {

// The platform's whole-number reading: optional blanks are not allowed,
// a sign is.
std::optional<int> ReadInteger(std::string_view text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // A '-' right after a '+' is refused, since from_chars would otherwise read "+-5" as -5. "+5"
    // and "-5" pass; "+" leaves nothing to parse and fails.
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-')
        return std::nullopt; // one sign at most
    const auto [last, ec] = std::from_chars(begin, end, value);
    if (text.empty() || ec != std::errc() || last != end)
        return std::nullopt;
    return value;
}

// The first n characters of a code page 949 text.
std::string FirstCharacters(std::string_view text, std::size_t n) {
    // Each step moves one character, of the length Cp949CharLength reports. The min keeps a final
    // lead byte that claims a second byte from running past the end. With n = 10, "abcdefghijklm"
    // gives "abcdefghij".
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i)
        pos += Cp949CharLength(text, pos);
    return std::string(text.substr(0, std::min(pos, text.size())));
}

} // namespace

bool DecodeInterestRecord(const std::vector<std::string>& f, InterestRecord& r,
                          std::string& error) {
    // Fields are read by position: one the list does not know, after the
    // last, is passed over.
    if (f.size() < kInterestFieldCount) {
        error = "a record has " + std::to_string(f.size()) + " fields, " +
                std::to_string(kInterestFieldCount) + " expected";
        return false;
    }
    // Fields 5, 6, 7 and 12 must be numbers. The error names the first bad one in that order, and
    // its text is converted to UTF-8 for the message.
    const auto price = ParseListPrice(f[5]);
    const auto rank = ReadInteger(f[6]);
    const auto donation = ReadInteger(f[7]);
    const auto cheatCount = ReadInteger(f[12]);
    if (!price || !rank || !donation || !cheatCount) {
        error = !price      ? "the price '" + Cp949ToUtf8(f[5]) + "' is not a number"
                : !rank     ? "the market rank '" + Cp949ToUtf8(f[6]) + "' is not a number"
                : !donation ? "the donation flag '" + Cp949ToUtf8(f[7]) + "' is not a number"
                            : "the report count '" + Cp949ToUtf8(f[12]) + "' is not a number";
        return false;
    }
    // r is reset only after every check has passed, so a refused record leaves the caller's r
    // untouched.
    r = InterestRecord{};
    TplItemInfo& item = r.Item;
    item.LinkID = f[0];
    // PageNo is fixed at 1. ID, MarketID and ItemKind keep their defaults, and fields 8 and 10 are
    // not read.
    item.PageNo = 1;
    item.Price = *price;
    item.ItemURL = f[4];
    item.MarketRank = *rank;
    item.IsDonationPage = *donation;
    item.LoginKind = f[9];
    item.CheatNumber = std::string(Trim(f[11]));
    item.CheatCount = *cheatCount;
    r.Keyword = f[1];
    r.MarketName = f[2];
    r.Subject = f[3];
    // A "0원" price text is shown as the no-price marker; the numeric Price from ParseListPrice is
    // already 0 for it.
    r.PriceText = f[5] == K("0원") ? PriceInTextMarker() : f[5];
    r.RegDate = FirstCharacters(f[13], 10);
    return true;
}

InterestList DecodeInterestItems(std::string_view body) {
    InterestList list;
    std::vector<std::string> fields;
    for (const std::string& record : net::SplitFields(body, net::RECORD_SEP)) {
        net::SplitFields(record, net::FIELD_SEP, fields);
        InterestRecord r;
        // The first bad record ends the loop. Records keeps the ones decoded before it, and Error
        // holds the reason.
        if (!DecodeInterestRecord(fields, r, list.Error)) {
            list.Complete = false;
            break;
        }
        list.Records.push_back(std::move(r));
    }
    return list;
}

std::string InterestListRequest(std::string_view email) {
    return MemberRequest("IL00", {email});
}

std::string InterestAddRequest(std::string_view email, std::string_view linkId,
                               std::string_view keyword) {
    return MemberRequest("IL02", {email, linkId, keyword});
}

// Each id is followed by a blank, the last one too: {"7", "9"} gives "7 9 ". An empty list sends
// "0".
std::string InterestDeleteRequest(std::string_view email, const std::vector<std::string>& linkIds) {
    std::string ids;
    for (const std::string& id : linkIds)
        ids += id + ' ';
    return MemberRequest("IL06", {email, linkIds.empty() ? std::string_view("0") : ids});
}

// Exact matches only; any other body, empty included, is Refused.
InterestAddStatus DecodeInterestAddReply(std::string_view body) {
    if (body == "0")
        return InterestAddStatus::Added;
    if (body == "-1")
        return InterestAddStatus::AlreadyKept;
    return InterestAddStatus::Refused;
}

// Gives the text before the first '(', trailing blanks kept: "laptop (3)" gives "laptop ". A
// caption with no '(' gives an empty string.
std::string KeywordOfWatchCaption(std::string_view caption) {
    const auto open = caption.find('(');
    return open == std::string_view::npos ? std::string() : std::string(caption.substr(0, open));
}

bool RequestInterestItems(net::TplSocket& socket, std::string_view email, InterestList& list) {
    std::string reply;
    // When the exchange fails, list is left as it was.
    if (!net::Exchange(socket, InterestListRequest(email), reply))
        return false;
    list = DecodeInterestItems(reply);
    return true;
}

} // namespace pelorin::member
