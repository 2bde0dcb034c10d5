// The member core without a server: request texts, reply decoding, the
// account dialog's checks and the stored login.
#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/common/SettingsTable.h"
#include "core/member/Account.h"
#include "core/member/Interest.h"
#include "core/member/LoginSettings.h"
#include "core/member/Markets.h"
#include "core/net/PayloadCipher.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::member;
namespace st = pelorin::settings;

namespace {

// F separates fields within a record and R separates records, as the bodies below are built.
const std::string F(1, '\x01');
const std::string R(1, '\x02');

} // namespace

// The address is trimmed before any check, so blanks alone count as Empty.
TEST(MemberAccount, EmailChecks) {
    const struct {
        const char* email;
        EmailCheck expected;
    } cases[] = {
        {"", EmailCheck::Empty},
        {"   ", EmailCheck::Empty},
        {"name.example.com", EmailCheck::BadForm},   // no "@"
        {"first.last@example", EmailCheck::BadForm}, // "." only before the "@"
        {"o'brien@example.com", EmailCheck::Quote},  // apostrophe
        {"a\"b@example.com", EmailCheck::Quote},     // double quote
        {"  user@example.com  ", EmailCheck::Ok},    // blanks are trimmed
        {"user@mail.example.co.kr", EmailCheck::Ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEmail(c.email), c.expected) << c.email;
    EXPECT_EQ(EmailCheckMessage(EmailCheck::BadForm), K("이메일 형식이 잘못되었습니다."));
    EXPECT_EQ(EmailCheckMessage(EmailCheck::Quote),
              K("이메일은 (', \") 문자를 포함할 수 없습니다."));
}

TEST(MemberAccount, RequestTexts) {
    // Each request is its code followed directly by the address, with the rest joined by F.
    EXPECT_EQ(LoginRequest("a@b.c", "pw"), "LG00a@b.c" + F + "pw");
    // A join request ends with the field "ANY" after the name.
    EXPECT_EQ(JoinRequest("a@b.c", "pw", K("이름")),
              "LG02a@b.c" + F + "pw" + F + K("이름") + F + "ANY");
    // Empty new password and name go as a single blank each.
    EXPECT_EQ(AccountEditRequest("a@b.c", "old", "", ""),
              "LG04a@b.c" + F + "old" + F + " " + F + " ");
    EXPECT_EQ(AccountEditRequest("a@b.c", "old", "new", "n"),
              "LG04a@b.c" + F + "old" + F + "new" + F + "n");
}

// The whole body is trimmed first (F is a control byte, so a leading or trailing F goes too) and
// then split at the first F. For example, "7f3a"+F trims to "7f3a", which has no separator and so
// is all name. A name of ERROR_NONE means Refused.
TEST(MemberAccount, LoginReplies) {
    const struct {
        std::string body;
        LoginStatus status;
        std::string id;
        std::string name;
    } cases[] = {
        {"7f3a" + F + "Kim", LoginStatus::Accepted, "7f3a", "Kim"},
        {" 7f3a" + F + "Kim \r\n", LoginStatus::Accepted, "7f3a", "Kim"}, // trimmed
        {"0" + F + "ERROR_NONE", LoginStatus::Refused, "0", "ERROR_NONE"},
        {"", LoginStatus::NoName, "", ""}, // empty
        {" \r\n", LoginStatus::NoName, "", ""},
        {"7f3a" + F, LoginStatus::Accepted, "", "7f3a"}, // the trailing separator is trimmed
        {"7f3a" + F + F + "Kim", LoginStatus::Accepted, "7f3a", F + "Kim"}, // at the first only
        {"Kim", LoginStatus::Accepted, "", "Kim"},     // no separator: all name, no id
        {F + "Kim", LoginStatus::Accepted, "", "Kim"}, // a leading separator is trimmed
        {"7f3a" + F + "Kim" + F + "x", LoginStatus::Accepted, "7f3a", "Kim" + F + "x"},
        {"7f3a" + F + "ERROR_NONE" + F, LoginStatus::Refused, "7f3a", "ERROR_NONE"},
    };
    for (const auto& c : cases) {
        const LoginResult r = DecodeLoginReply(c.body);
        EXPECT_EQ(r.Status, c.status) << c.body;
        EXPECT_EQ(r.MemberID, c.id) << c.body;
        EXPECT_EQ(r.MemberName, c.name) << c.body;
    }
}

// A join reply of "0" means the address is taken, an empty body or one containing F is unreadable,
// and any other body is taken whole as the new member's identifier.
TEST(MemberAccount, JoinAndEditReplies) {
    EXPECT_EQ(DecodeJoinReply("0").Status, JoinStatus::AlreadyRegistered);
    EXPECT_EQ(DecodeJoinReply("").Status, JoinStatus::BadReply); // no identifier, no join
    EXPECT_EQ(DecodeJoinReply("a1" + F + "b").Status, JoinStatus::BadReply);
    const JoinResult joined = DecodeJoinReply("c0ffee");
    EXPECT_EQ(joined.Status, JoinStatus::Joined);
    EXPECT_EQ(joined.MemberID, "c0ffee");
    EXPECT_EQ(DecodeEditReply("0"), EditStatus::Changed);
    EXPECT_EQ(DecodeEditReply("-1"), EditStatus::WrongPassword);
    // Only "0" and "-1" are recognized; "0 " shows that the edit reply is not trimmed.
    for (const char* other : {"", "1", "-2", "0 "})
        EXPECT_EQ(DecodeEditReply(other), EditStatus::Delayed) << other;
}

// Each test gets its own ScopedMemorySettings, so the st:: settings one test writes are not seen
// by the next.
class StoredLoginTest : public ::testing::Test {
protected:
    cli::ScopedMemorySettings Settings;
};

TEST_F(StoredLoginTest, PasswordIsKeptEncipheredAndComesBackExactly) {
    // 50 characters of address, a 20-character password of mixed scripts.
    const std::string email = std::string(38, 'a') + "@example.com";
    ASSERT_EQ(Cp949Utf16Length(email), 50u);
    const std::string password = K("비밀번호Pass漢字12345678Ab");
    // Mixed Hangul, Latin, Hanja and digits still count 20 UTF-16 units.
    ASSERT_EQ(Cp949Utf16Length(password), 20u);
    EXPECT_TRUE(StoreLogin(true, email, password));
    EXPECT_EQ(st::AutoLogin.Read(), 1);
    EXPECT_EQ(st::LoginEmail.Read(), email);
    const std::string stored = st::LoginPassword.Read();
    // The stored value must not contain the password itself, yet DecipherPayload must give it back
    // byte for byte.
    EXPECT_EQ(stored.find(password), std::string::npos); // never in plain text
    EXPECT_EQ(net::DecipherPayload(stored), password);
    const auto login = ReadStoredLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->Email, email);
    EXPECT_EQ(login->Password, password);

    // Without automatic login the password is deleted.
    StoreLogin(false, email, password);
    EXPECT_EQ(st::AutoLogin.Read(), 0);
    EXPECT_TRUE(st::LoginPassword.Read().empty());
    EXPECT_FALSE(ReadStoredLogin());
}

// Stores 300 different passwords in turn; each must read back whole through ReadStoredLogin.
TEST_F(StoredLoginTest, EveryStoredPasswordComesBack) {
    // About one encipherment in eight holds a zero byte, where a binary
    // setting's text ends: none of these may come back cut.
    for (int i = 0; i < 300; ++i) {
        const std::string password = "pw" + std::to_string(i);
        ASSERT_TRUE(StoreLogin(true, "a@b.com", password));
        // The stored value is always 16 bytes longer than the password: "pw0" (3 bytes) is stored
        // as 19.
        EXPECT_EQ(st::LoginPassword.Read().size(), password.size() + 16);
        const auto login = ReadStoredLogin();
        ASSERT_TRUE(login) << i;
        ASSERT_EQ(login->Password, password) << i;
    }
}

// Each case rewrites both the address and the password setting; ReadStoredLogin must return
// nothing for every one.
TEST_F(StoredLoginTest, UnusableStoredLogins) {
    const struct {
        const char* what;
        std::string email;
        std::optional<std::string> stored; // nullopt: no LoginPassword value
    } cases[] = {
        {"quote in the address", "o'brien@example.com", net::EncipherPayload("pw")},
        {"double quote", "a\"b@example.com", net::EncipherPayload("pw")},
        {"no address", "", net::EncipherPayload("pw")},
        {"no password value", "a@b.com", std::nullopt},
        {"corrupt password", "a@b.com", std::string("short")},
    };
    for (const auto& c : cases) {
        st::LoginEmail.Write(c.email);
        if (c.stored)
            st::LoginPassword.Write(*c.stored);
        else
            st::LoginPassword.Delete();
        EXPECT_FALSE(ReadStoredLogin()) << c.what;
    }
}

TEST(MemberInterest, RequestTexts) {
    EXPECT_EQ(InterestListRequest("a@b.c"), "IL00a@b.c");
    EXPECT_EQ(InterestAddRequest("a@b.c", "17", K("아이폰")),
              "IL02a@b.c" + F + "17" + F + K("아이폰"));
    // Every row: "0"; some rows: each identifier followed by one blank.
    EXPECT_EQ(InterestDeleteRequest("a@b.c", {}), "IL06a@b.c" + F + "0");
    EXPECT_EQ(InterestDeleteRequest("a@b.c", {"12", "7"}), "IL06a@b.c" + F + "12 7 ");
    EXPECT_EQ(DecodeInterestAddReply("0"), InterestAddStatus::Added);
    EXPECT_EQ(DecodeInterestAddReply("-1"), InterestAddStatus::AlreadyKept);
    EXPECT_EQ(DecodeInterestAddReply("-2"), InterestAddStatus::Refused);
    // An empty reply counts as Refused, never as Added.
    EXPECT_EQ(DecodeInterestAddReply(""), InterestAddStatus::Refused);
}

TEST(MemberInterest, KeywordOfAWatchNode) {
    // The keyword is the caption up to the first "(", and only when a count follows; "a(b)(3)"
    // gives "a".
    EXPECT_EQ(KeywordOfWatchCaption(K("전체 보기(1,234)")), K("전체 보기"));
    EXPECT_EQ(KeywordOfWatchCaption(K("내 그룹")), ""); // a group has no count
    EXPECT_EQ(KeywordOfWatchCaption(K("a(b)(3)")), "a");
}

namespace {

// One IL00 record with the given price, rank and count texts.
std::string InterestRecordText(const std::string& linkId, const std::string& price,
                               const std::string& rank = "2", const std::string& count = "5") {
    // Fourteen fields: the link id first, the keyword second, the price sixth, the rank seventh, a
    // number padded with blanks twelfth, the count thirteenth and the date and time last.
    return linkId + F + K("아이폰") + F + K("중고나라") + F + K("아이폰 12") + F +
           "http://m.example/1" + F + price + F + rank + F + "0" + F + "1" + F + "1" + F + "0" + F +
           " 010-1234 " + F + count + F + "2026-12-01 10:20:30";
}

} // namespace

TEST(MemberInterest, RecordsAreDecodedAsTheListShowsThem) {
    const InterestList list = DecodeInterestItems(InterestRecordText("11", K("12,000원")) + R +
                                                  InterestRecordText("12", K("0원")) + R +
                                                  InterestRecordText("13", K("본문 참조")));
    ASSERT_TRUE(list.Complete) << list.Error;
    ASSERT_EQ(list.Records.size(), 3u);
    const InterestRecord& first = list.Records[0];
    EXPECT_EQ(first.Item.LinkID, "11");
    // "12,000원" is read as 12000, with the comma and the trailing unit dropped.
    EXPECT_EQ(first.Item.Price, 12000);
    EXPECT_EQ(first.Item.PageNo, 1);
    EXPECT_EQ(first.Item.MarketRank, 2);
    EXPECT_EQ(first.Item.LoginKind, "1");
    EXPECT_EQ(first.Item.CheatNumber, "010-1234"); // trimmed
    EXPECT_EQ(first.Item.CheatCount, 5);
    // The record carries no ID or market identifier, so both keep their empty values.
    EXPECT_EQ(first.Item.ID, 0);
    EXPECT_TRUE(first.Item.MarketID.empty());
    EXPECT_EQ(first.Keyword, K("아이폰"));
    EXPECT_EQ(first.PriceText, K("12,000원"));
    // Only the date is kept; " 10:20:30" is dropped.
    EXPECT_EQ(first.RegDate, "2026-12-01"); // the day only
    // "0원" shows as "본문 참조"; both are price 0.
    EXPECT_EQ(list.Records[1].PriceText, K("본문 참조"));
    EXPECT_EQ(list.Records[1].Item.Price, 0);
    EXPECT_EQ(list.Records[2].Item.Price, 0);
}

TEST(MemberInterest, ABadRecordEndsTheListAndKeepsTheRowsBefore) {
    const std::string good = InterestRecordText("1", K("1,000원"));
    const struct {
        const char* what;
        std::string bad;
    } cases[] = {
        {"price with letters", InterestRecordText("2", K("약 1,000원"))},
        {"rank not a number", InterestRecordText("2", K("1원"), "x")},
        {"rank with two signs", InterestRecordText("2", K("1원"), "+-2")},
        {"count not a number", InterestRecordText("2", K("1원"), "1", "")},
        {"record cut short", good.substr(0, good.size() / 2)},
        {"one field too few", good.substr(0, good.rfind(F))},
    };
    for (const auto& c : cases) {
        // The bad record sits between two good ones; only one record is kept, so decoding stops at
        // the bad one and does not skip over it.
        const InterestList list = DecodeInterestItems(good + R + c.bad + R + good);
        EXPECT_FALSE(list.Complete) << c.what;
        EXPECT_EQ(list.Records.size(), 1u) << c.what;
        EXPECT_FALSE(list.Error.empty()) << c.what;
    }
    // Fields are read by position: one after the last is passed over.
    const InterestList longer = DecodeInterestItems(good + F + "new" + R + good);
    EXPECT_TRUE(longer.Complete) << longer.Error;
    ASSERT_EQ(longer.Records.size(), 2u);
    EXPECT_EQ(longer.Records[0].RegDate, "2026-12-01");
    // An empty body is a complete list with no records.
    EXPECT_TRUE(DecodeInterestItems("").Complete);
    EXPECT_TRUE(DecodeInterestItems("").Records.empty());
}

TEST(MemberMarkets, RequestTexts) {
    // The assigned and excluded lists use different request codes; the excluded list request ends
    // with an extra "0" field.
    EXPECT_EQ(MarketListRequest(MarketList::Assigned, "m1"), "IM00m1");
    EXPECT_EQ(MarketListRequest(MarketList::Excluded, "m1"), "DM080" + F + "m1" + F + "0");
    EXPECT_EQ(MarketAddRequest(MarketList::Assigned, "m1", 17), "IM02m1" + F + "17");
    EXPECT_EQ(MarketAddRequest(MarketList::Excluded, "m1", 17), "DM082" + F + "m1" + F + "17");
    // All lines: "0"; two of three: the two identifiers, one blank between, none after.
    EXPECT_EQ(MarketDeleteRequest(MarketList::Assigned, "m1", {}), "IM06m1" + F + "0");
    EXPECT_EQ(MarketDeleteRequest(MarketList::Assigned, "m1", {3, 9}), "IM06m1" + F + "3 9");
    EXPECT_EQ(MarketDeleteRequest(MarketList::Excluded, "m1", {3, 9}),
              "DM086" + F + "m1" + F + "3 9");
    EXPECT_EQ(DecodeMarketAddReply("0"), MarketAddStatus::Added);
    EXPECT_EQ(DecodeMarketAddReply("1"), MarketAddStatus::AlreadyListed);
    EXPECT_EQ(DecodeMarketAddReply("2"), MarketAddStatus::Delayed);
}

TEST(MemberMarkets, ListReplies) {
    // The second record's third field is not read.
    const MarketListReply good =
        DecodeMarketList("3" + F + K("골프") + R + "12" + F + "A&B" + F + "new field");
    ASSERT_TRUE(good.Complete) << good.Error;
    ASSERT_EQ(good.Lines.size(), 2u);
    EXPECT_EQ(good.Lines[0].MarketID, 3);
    EXPECT_EQ(good.Lines[0].MarketName, K("골프"));
    EXPECT_EQ(good.Lines[1].MarketName, "A&B"); // fields after the name are not read
    EXPECT_TRUE(DecodeMarketList("").Lines.empty());
    EXPECT_TRUE(DecodeMarketList("").Complete);
    // A bad record ends the list; the lines before it stay.
    const struct {
        const char* what;
        std::string body;
        std::size_t kept;
    } bads[] = {
        {"identifier not a number", "x" + F + "A", 0},
        {"no name", "3", 0},
        {"second record without a name", "3" + F + "A" + R + "4" + R + "5" + F + "B", 1},
        {"identifier with a blank", "3" + F + "A" + R + "4 2" + F + "B", 1},
    };
    for (const auto& c : bads) {
        const MarketListReply r = DecodeMarketList(c.body);
        EXPECT_FALSE(r.Complete) << c.what;
        EXPECT_EQ(r.Lines.size(), c.kept) << c.what;
        EXPECT_FALSE(r.Error.empty()) << c.what;
    }
    // MarketIdOf tests false for an empty text or one with a blank, so only plain digits give an
    // identifier.
    EXPECT_EQ(MarketIdOf("42"), 42);
    EXPECT_FALSE(MarketIdOf("4 2"));
    EXPECT_FALSE(MarketIdOf(""));
}
