/*
 * Serves a member's kept listings. Each handler resolves the member from the e-mail in field 0
 * through ActingMember and returns early when that yields nothing. It then reads or writes
 * interest_items through cached statements. Adding copies the listing's shown fields into the row,
 * and MigrateInterestSchema creates the table these handlers use.
 */
#include "server/interest/InterestHandlers.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/net/Protocol.h"
#include "server/core/ServerContext.h"
#include "server/interest/IdList.h"
#include "server/member/AccountRules.h"
#include "server/search/ResultRow.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"

#include <algorithm>
#include <charconv>

namespace pelorind::interest {
namespace {

using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;

// Keyword limit in bytes, applied after trimming.
constexpr std::size_t kMaxKeywordBytes = 100;
// AddItem refuses a new item once a member holds this many.
constexpr int kMaxItemsPerMember = 1000;

} // namespace

// IL00 e-mail -> records of 14 fields, newest first.
void ListItems(member::MemberService& members, const Request& request, ReplyWriter& reply,
               ServerContext& context) {
    auto db = context.Db();
    const auto memberId = members.ActingMember(*db, member::MemberKey::Email, request, 0, reply);
    if (!memberId) {
        return;
    }
    auto& list = db->Cached(
        "SELECT link_id, keyword, market_name, subject, url, price_text, market_rank, "
        "is_donation, safe_dealing, login_kind, prepaid_phone, cheat_number, cheat_count, "
        "reg_time FROM interest_items WHERE member_id = ? ORDER BY item_id DESC");
    list.Bind(1, *memberId);
    std::string body;
    while (list.Step()) {
        if (!body.empty()) {
            body += RECORD_SEP;
        }
        // Columns 0 to 12 go out as text, each followed by FIELD_SEP. Column 13, reg_time, is
        // formatted by FormatRegDate. Records are joined by RECORD_SEP with none before the first,
        // so no rows give an empty body.
        for (int i = 0; i < 13; ++i) {
            body.append(list.Text(i)).append(1, FIELD_SEP);
        }
        body.append(FormatRegDate(list.Int(13)));
    }
    reply.Send(request.code, body);
}

// IL02 e-mail, LinkID, keyword -> "0" added, "-1" already kept, "-2" no such
// listing, "-3" the list is full.
void AddItem(member::MemberService& members, const Request& request, ReplyWriter& reply,
             ServerContext& context) {
    if (!member::HasFields(request, 3, reply)) {
        return;
    }
    auto db = context.Db();
    const auto memberId = members.ActingMember(*db, member::MemberKey::Email, request, 0, reply);
    if (!memberId) {
        return;
    }
    std::int64_t linkId = 0;
    const std::string& link = request.fields[1];
    // A LinkID that is not a whole decimal number is answered like a missing listing.
    auto [end, ec] = std::from_chars(link.data(), link.data() + link.size(), linkId);
    if (ec != std::errc() || end != link.data() + link.size()) {
        reply.Send(request.code, "-2");
        return;
    }
    std::string keyword(pelorin::Cp949Truncate(pelorin::Trim(request.fields[2]), kMaxKeywordBytes));
    // Bytes below 0x20 become blanks, so a stored keyword carries no control byte into later IL00
    // replies.
    std::replace_if(
        keyword.begin(), keyword.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; },
        ' ');
    std::string answer;
    // The checks run in a fixed order inside one transaction, and that order decides which answer
    // wins. A member holding 1000 items who re-adds a kept link gets -1, not -3, and a kept link
    // whose listing is gone still gets -1.
    db->Transaction([&] {
        auto& kept = db->Cached("SELECT 1 FROM interest_items WHERE member_id = ? AND link_id = ?");
        kept.BindAll(*memberId, linkId);
        const bool already = kept.Step();
        // Cached statements are reset after use so the next call can bind them again.
        kept.Reset();
        if (already) {
            answer = "-1";
            return;
        }
        const auto listing = FindListing(*db, linkId);
        if (!listing) {
            answer = "-2";
            return;
        }
        auto& count = db->Cached("SELECT COUNT(*) FROM interest_items WHERE member_id = ?");
        count.Bind(1, *memberId);
        count.Step();
        // With 999 items the insert proceeds and the list reaches 1000.
        const bool full = count.Int(0) >= kMaxItemsPerMember;
        count.Reset();
        if (full) {
            answer = "-3";
            return;
        }
        // A copy of the listing, so the item outlives it.
        const auto& l = *listing;
        const auto row = ResultRowFields(l); // texts cut and cleaned as in a result row
        // Values bind in column order: row[2] to row[5] fill market_name through price_text, and
        // row[11] fills cheat_number. added_at takes the server's current time.
        db->Cached("INSERT INTO interest_items(member_id, link_id, keyword, market_name, subject, "
                   "url, price_text, market_rank, is_donation, safe_dealing, login_kind, "
                   "prepaid_phone, cheat_number, cheat_count, reg_time, added_at) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .BindAll(*memberId, l.id, keyword, row[2], row[3], row[4], row[5], l.marketRank,
                     l.isDonation, l.safeDealing, l.loginKind, l.prepaidPhone, row[11],
                     l.cheatCount, l.regTime, context.Now())
            .Run();
        answer = "0";
    });
    reply.Send(request.code, answer);
}

// IL06 e-mail, "0" or LinkIDs each followed by a blank -> "0".
void DeleteItems(member::MemberService& members, const Request& request, ReplyWriter& reply,
                 ServerContext& context) {
    if (!member::HasFields(request, 2, reply)) {
        return;
    }
    auto db = context.Db();
    const auto memberId = members.ActingMember(*db, member::MemberKey::Email, request, 0, reply);
    if (!memberId) {
        return;
    }
    const auto selection = ParseIdSelection(request.fields[1]);
    if (!selection) {
        reply.SendError(request.code, member::BadRequestText());
        return;
    }
    // Ids the member does not hold delete nothing, and the reply is "0" however many rows went.
    db->Transaction([&] {
        if (selection->all) {
            db->Cached("DELETE FROM interest_items WHERE member_id = ?").Bind(1, *memberId).Run();
            return;
        }
        auto& erase = db->Cached("DELETE FROM interest_items WHERE member_id = ? AND link_id = ?");
        for (auto id : selection->ids) {
            // Resetting before each bind lets one cached statement serve every id; duplicate ids
            // are harmless.
            erase.Reset();
            erase.BindAll(*memberId, id).Run();
        }
    });
    reply.Send(request.code, "0");
}

void MigrateInterestSchema(Database& db) {
    // UNIQUE(member_id, link_id) backs the -1 check in AddItem. item_id's AUTOINCREMENT order is
    // what IL00 sorts as newest first.
    static const std::vector<std::string> steps = {
        R"sql(
CREATE TABLE interest_items(
  item_id INTEGER PRIMARY KEY AUTOINCREMENT,
  member_id TEXT NOT NULL REFERENCES members(member_id) ON DELETE CASCADE,
  link_id INTEGER NOT NULL,
  keyword TEXT NOT NULL,
  market_name TEXT NOT NULL,
  subject TEXT NOT NULL,
  url TEXT NOT NULL,
  price_text TEXT NOT NULL,
  market_rank INTEGER NOT NULL,
  is_donation INTEGER NOT NULL,
  safe_dealing INTEGER NOT NULL,
  login_kind INTEGER NOT NULL,
  prepaid_phone INTEGER NOT NULL,
  cheat_number TEXT NOT NULL,
  cheat_count INTEGER NOT NULL,
  reg_time INTEGER NOT NULL,
  added_at INTEGER NOT NULL,
  UNIQUE(member_id, link_id));
)sql",
    };
    db.Migrate("interest", steps);
}

} // namespace pelorind::interest
