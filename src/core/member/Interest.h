#pragma once

// Interest items (the member's bookmarked listings): the IL00, IL02 and IL06
// requests and the decoding of the IL00 records.
//
//   InterestList list = DecodeInterestItems(body);
//   for (const InterestRecord& r : list.Records) ... r.Item, r.Keyword ...
//   if (!list.Complete) ... "관심물품을 불러오는데 실패하였습니다." ...

#include "core/common/TplItemInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::member {

// Fields of one IL00 record.
inline constexpr std::size_t kInterestFieldCount = 14;

// One interest row: the record behind it and the texts of its columns.
struct InterestRecord {
    TplItemInfo Item; // LinkID, PageNo 1, Price, ItemURL, MarketRank,
                      // IsDonationPage, LoginKind, CheatNumber, CheatCount
    std::string Keyword;
    std::string MarketName;
    std::string Subject;
    std::string PriceText; // "본문 참조" for "0원"
    std::string RegDate;   // the first 10 characters (the day)
};

struct InterestList {
    std::vector<InterestRecord> Records; // those before the first bad one
    bool Complete = true;                // false: a record could not be read
    std::string Error;                   // why (ASCII), for the CLI
};

// The IL00 body, records in order. A record with fewer than 14 fields, or
// whose price, rank, flag or count is not a number, ends the list there;
// fields after the 14th are not read.
InterestList DecodeInterestItems(std::string_view body);
// One record's fields; false (and error) when it cannot be read.
bool DecodeInterestRecord(const std::vector<std::string>& fields, InterestRecord& record,
                          std::string& error);

std::string InterestListRequest(std::string_view email);
std::string InterestAddRequest(std::string_view email, std::string_view linkId,
                               std::string_view keyword);
// linkIds empty: every item ("0"); otherwise each identifier followed by one
// blank.
std::string InterestDeleteRequest(std::string_view email, const std::vector<std::string>& linkIds);

// IL02: "0" added, "-1" already kept, anything else an error.
enum class InterestAddStatus { Added, AlreadyKept, Refused };
InterestAddStatus DecodeInterestAddReply(std::string_view body);

// The keyword an item is kept under when added from a watch-tree node: the
// node's caption up to its first "(" (empty without one).
std::string KeywordOfWatchCaption(std::string_view caption);

// IL00 on a connected socket; false when the exchange failed.
bool RequestInterestItems(net::TplSocket& socket, std::string_view email, InterestList& list);

} // namespace pelorin::member
