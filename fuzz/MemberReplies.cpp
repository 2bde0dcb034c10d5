// The member replies as the client reads them: the plain reply split into
// code and body, the body through the account decoders (LG00 login, LG02
// join, LG04 edit), the interest records (IL00, IL02) and the two market
// lists (IM00, DM08 0; IM02, DM08 2).
#include "FuzzCheck.h"
#include "core/common/Text.h"
#include "core/member/Account.h"
#include "core/member/Interest.h"
#include "core/member/Markets.h"
#include "core/net/Protocol.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    using namespace pelorin::member;
    const std::string_view in = fuzz::Bytes(data, size);
    const net::Reply reply = net::SplitReply(in);
    const std::string_view body = reply.body;
    const std::size_t records = net::SplitFields(body, net::RECORD_SEP).size();

    // An accepted login names a member: the identifier is what stands
    // before the first field separator (empty without one), the name all
    // after it, never empty.
    const LoginResult login = DecodeLoginReply(body);
    if (login.Status == LoginStatus::Accepted) {
        FUZZ_CHECK(!login.MemberName.empty());
        FUZZ_CHECK(login.MemberName != kLoginRefusedName);
        FUZZ_CHECK(login.MemberID.find(net::FIELD_SEP) == std::string::npos);
    }
    FUZZ_CHECK(login.Status != LoginStatus::Failed);
    const JoinResult join = DecodeJoinReply(body);
    FUZZ_CHECK(join.Status != JoinStatus::Failed);
    if (join.Status == JoinStatus::Joined)
        FUZZ_CHECK(!join.MemberID.empty() && Trim(join.MemberID) == join.MemberID);
    DecodeEditReply(body);
    DecodeInterestAddReply(body);
    DecodeMarketAddReply(body);

    const InterestList interest = DecodeInterestItems(body);
    FUZZ_CHECK(interest.Complete == interest.Error.empty());
    FUZZ_CHECK(interest.Complete ? interest.Records.size() == records
                                 : interest.Records.size() < records);
    for (const InterestRecord& r : interest.Records) {
        FUZZ_CHECK(r.Item.PageNo == 1);
        FUZZ_CHECK(r.RegDate.size() <= 20);
        FUZZ_CHECK(Trim(r.Item.CheatNumber) == r.Item.CheatNumber);
    }

    const MarketListReply markets = DecodeMarketList(body);
    FUZZ_CHECK(markets.Complete == markets.Error.empty());
    FUZZ_CHECK(markets.Complete ? markets.Lines.size() == records : markets.Lines.size() < records);
    for (const MarketLine& m : markets.Lines)
        FUZZ_CHECK(MarketIdOf(std::to_string(m.MarketID)) == m.MarketID);
    MarketIdOf(body);
    CheckEmail(in);
    KeywordOfWatchCaption(in);
    return 0;
}
