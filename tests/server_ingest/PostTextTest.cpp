// Reading subjects and bodies the way sellers and buyers write them on
// Korean market boards.
#include "server/ingest/PostText.h"

#include "core/common/Cp949.h"
#include "server/ingest/Category.h"

#include <gtest/gtest.h>

namespace pelorind::ingest {
namespace {

using pelorin::K;
using Kind = PriceReading::Kind;

// A subject comes back with every run of spaces, tabs or line breaks as one space and no space at
// either end; full-width letters, digits, brackets and the ideographic space take their narrow
// forms, and nothing else changes. Only whitespace gives an empty subject.
TEST(NormaliseSubject, SpacingAndFullWidthForms) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  아이폰13   미니  팝니다 ", "아이폰13 미니 팝니다"},
        {"갤럭시\tS23\r\n울트라", "갤럭시 S23 울트라"},
        {"ＬＧ　그램　１５인치", "LG 그램 15인치"}, // full-width letters, ideographic space
        {"［판매］　맥북　에어（Ｍ１）", "[판매] 맥북 에어(M1)"}, // full-width brackets
        {"가격 ￦350,000", "가격 ￦350,000"},                     // the won sign stays what it is
        {"<script>alert(1)</script> 의자", "<script>alert(1)</script> 의자"}, // text, not markup
        {"　 \t ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseSubject(K(c.in)), K(c.out)) << c.in;
    }
}

// Amounts combine Korean units as written: 3만5천원 is 3 × 10,000 + 5 × 1,000 = 35,000, and 1억2천만원 is
// 100,000,000 + 2,000 × 10,000 = 120,000,000. A price after a list-price word or an arrow is the
// one read. Counts, model sizes and distances never are prices, and an amount too large to hold
// gives None.
TEST(ReadPrice, AmountsAsWritten) {
    struct Case {
        const char* text;
        Kind kind;
        std::int64_t won;
    } cases[] = {
        {"아이폰 13 미니 128GB 50만원", Kind::Won, 500'000},
        {"에어팟 프로 2세대 45,000원 택포", Kind::Won, 45'000},
        {"닌텐도 스위치 OLED 5.5만", Kind::Won, 55'000},
        {"유모차 3만5천원에 팝니다", Kind::Won, 35'000},
        {"캠핑카 1억2천만원", Kind::Won, 120'000'000},
        {"카메라 1백5십만원", Kind::Won, 1'500'000},
        {"소파 2천5백원", Kind::Won, 2'500},
        {"텐트 15만 5천", Kind::Won, 155'000},
        {"원목 책상 12000원", Kind::Won, 12'000},
        {"다이슨 청소기 15 만원", Kind::Won, 150'000},
        {"LG 모니터 팝니다 가격: 120,000", Kind::Won, 120'000},  // grouped number alone
        {"캐논 렌즈 정가 30만원 -> 15만원", Kind::Won, 150'000}, // list price skipped
        {"15만원 (새제품가 30만원) 골프채", Kind::Won, 150'000},
        {"50만원 → 45만원 가격내림 맥북", Kind::Won, 450'000}, // the last asking price counts
        {"자전거 2대 일괄 20만원", Kind::Won, 200'000},        // a count is no price
        {"갤럭시 S23 256GB 미개봉", Kind::None, 0},            // model and size are no price
        {"2019년식 모닝 5만km", Kind::None, 0},                // a distance is no price
        {"정가 30만원 캠핑 의자", Kind::None, 0},              // only the list price
        {"아기 옷 무료나눔 합니다", Kind::Donation, 0},
        {"[나눔] 책상 가져가세요", Kind::Donation, 0},
        {"화분 0원 드려요", Kind::Donation, 0},
        {"1,000원 나눔 (택배비만)", Kind::Won, 1'000}, // a token price is still a price
        {"롤렉스 시계 가격제안 받습니다", Kind::Offer, 0},
        {"기타 팝니다 네고 가능", Kind::Offer, 0},
        {"의자 팝니다", Kind::None, 0},
        {"99999999999999만원", Kind::None, 0}, // absurd amounts are no price
    };
    // Kind and amount are compared together; None, Donation and Offer always carry 0 won in these
    // cases.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPrice(K(c.text)), (PriceReading{c.kind, c.won})) << c.text;
    }
}

// The body is read only when the subject holds no amount: a subject price of 350,000 wins over the
// body's list price, while an Offer subject gives way to an amount found in the body.
TEST(ReadPrice, BodyWhenTheSubjectNamesNoAmount) {
    struct Case {
        const char* subject;
        const char* body;
        Kind kind;
        std::int64_t won;
    } cases[] = {
        {"아이패드 에어4 팝니다", "상태 좋아요\n가격: 42만원\n직거래 선호", Kind::Won, 420'000},
        {"아이패드 에어4 35만원", "정가 80만원이었습니다", Kind::Won, 350'000},
        {"아이패드 가격제안", "연락주세요", Kind::Offer, 0},
        {"아이패드 가격제안", "최소 30만원은 받고 싶어요", Kind::Won, 300'000},
        {"아이패드 팝니다", "", Kind::None, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPrice(K(c.subject), K(c.body)), (PriceReading{c.kind, c.won})) << c.subject;
    }
}

// A price field yields nullopt when it is empty, holds neither an amount nor a known word, or has
// digits that overflow; a plain 0 reads as Donation, and full-width digits and grouping commas
// read as plain numbers.
TEST(ReadPriceField, NumbersAndTexts) {
    struct Case {
        const char* field;
        std::optional<PriceReading> expected;
    } cases[] = {
        {"45000", PriceReading{Kind::Won, 45'000}},
        {"45,000", PriceReading{Kind::Won, 45'000}},
        {"４５０００", PriceReading{Kind::Won, 45'000}},
        {"45만원", PriceReading{Kind::Won, 450'000}},
        {"0", PriceReading{Kind::Donation, 0}},
        {"무료나눔", PriceReading{Kind::Donation, 0}},
        {"가격제안", PriceReading{Kind::Offer, 0}},
        {"문의", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPriceField(K(c.field)), c.expected) << c.field;
    }
}

// Bracketed tags, full-width or not, and buying or exchange verbs decide the kind. A combined
// sale/exchange tag, a selling phrase beside a buying one, and a subject with no marker all give
// Sale, and a word such as 구매가 that only starts like the buy tag does not make a Buy.
TEST(ReadPostKind, SaleBuyAndExchange) {
    struct Case {
        const char* subject;
        PostKind kind;
    } cases[] = {
        {"[판매] 아이폰 14 프로 256GB", PostKind::Sale},
        {"[구매] 아이폰 14 프로 구해요", PostKind::Buy},
        {"(삽니다) 닌텐도 스위치", PostKind::Buy},
        {"【교환】 캠핑 텐트 ↔ 타프", PostKind::Exchange},
        {"[판매/교환] 기계식 키보드", PostKind::Sale},
        {"［구매］　갤럭시 탭", PostKind::Buy}, // full-width brackets
        {"갤럭시 워치 삽니다", PostKind::Buy},
        {"유아 카시트 구합니다 (서울)", PostKind::Buy},
        {"맥북 에어 M1 매입합니다", PostKind::Buy},
        {"맥북 에어 팝니다 (삽니다 문의 사절)", PostKind::Sale}, // a selling phrase wins
        {"[서울] 원목 식탁 급처", PostKind::Sale},               // a place tag decides nothing
        {"자전거 교환합니다", PostKind::Exchange},
        {"캠핑 의자 2개 3만원", PostKind::Sale}, // says nothing: an offer
        {"구매가 30만원 자전거 15만원", PostKind::Sale},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPostKind(K(c.subject)), c.kind) << c.subject;
    }
}

// nullopt means the subject says nothing about state; a word that only begins with the reserved
// marker, as in the last case, marks nothing.
TEST(ReadSubjectState, SoldAndReserved) {
    struct Case {
        const char* subject;
        std::optional<ListingState> state;
    } cases[] = {
        {"[판매완료] 아이폰 13", ListingState::Sold},
        {"아이폰 13 거래 완료되었습니다", ListingState::Sold},
        {"에어팟 예약중", ListingState::Reserved},
        {"[예약] 유모차", ListingState::Reserved},
        {"[판매] 아이폰 13 예약금 없이 거래", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadSubjectState(K(c.subject)), c.state) << c.subject;
    }
}

TEST(ListingStateNames, RoundTripAndRefuseOthers) {
    for (ListingState s : {ListingState::Active, ListingState::Reserved, ListingState::Sold,
                           ListingState::Removed}) {
        EXPECT_EQ(ParseListingState(ListingStateName(s)), s);
    }
    // Names round-trip exactly; parsing is case-sensitive and refuses the empty string, unknown
    // words and a trailing space.
    for (const char* word : {"", "Active", "deleted", "sold "}) {
        EXPECT_EQ(ParseListingState(word), std::nullopt) << word;
    }
}

// Product words in the subject are tried first, with spacing ignored, and a more specific phrase
// beats a general one it contains. The hint may be a category name alone or inside longer board
// text, and it counts only when the subject matches nothing; no match gives nullopt.
TEST(GuessCategory, FromProductWordsThenTheHint) {
    struct Case {
        const char* subject;
        const char* hint;
        std::optional<CategoryPlace> place;
    } cases[] = {
        {"아이폰 13 미니 팝니다", "", CategoryPlace{2, 201}},
        {"캠핑의자 2개 일괄", "", CategoryPlace{5, 503}},  // not the plain 의자 of furniture
        {"맥북프로 14인치 M1", "", CategoryPlace{2, 202}}, // words of a product, spacing aside
        {"[판매] 캐논 카메라 바디", "", CategoryPlace{2, 203}},
        {"애플워치 SE 44mm", "", CategoryPlace{7, 703}},
        {"다이슨 청소기 V10", "디지털", CategoryPlace{2, 204}}, // the subject wins over the hint
        {"원목 선반", "가구", CategoryPlace{3, 301}},           // a category name as hint
        {"원목 선반", "생활/가구 게시판", CategoryPlace{3, 301}},
        {"원목 선반", "", std::nullopt},
        {"원목 선반", "잡담", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuessCategory(K(c.subject), K(c.hint)), c.place) << c.subject << " / " << c.hint;
    }
    // OtherCategory is a fixed place, apart from any guess.
    EXPECT_EQ(OtherCategory(), (CategoryPlace{8, 801}));
}

} // namespace
} // namespace pelorind::ingest
