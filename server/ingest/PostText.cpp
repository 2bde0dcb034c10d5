/*
 * Reads Korean second-hand post text in code page 949: the price it asks, whether it sells, buys
 * or exchanges, and whether it says sold or reserved. A fixed vocabulary, built once, holds the
 * unit words and the word lists each reader matches. ReadPrice walks the text and calls ReadAmount
 * at each number to read amounts written with units or comma grouping. It skips amounts that
 * follow a list-price word, keeps the last amount found, and otherwise falls back to donation and
 * offer words. NormaliseSubject gives the blank-folded text that ReadPostKind and ReadPriceField
 * work on.
 */
#include "server/ingest/PostText.h"

#include "core/common/Cp949.h"
#include "server/search/Keywords.h"
#include "server/store/KeywordIndex.h"

#include <array>
#include <limits>
#include <vector>

namespace pelorind::ingest {
namespace {

using pelorin::Cp949CharLength;
using pelorin::K;

using Words = std::vector<std::string>;

Words ToCp949(std::initializer_list<std::string_view> utf8) {
    Words words;
    for (std::string_view w : utf8) {
        words.push_back(K(w));
    }
    return words;
}

bool At(std::string_view text, std::size_t pos, std::string_view word) {
    return text.substr(pos, word.size()) == word;
}

// The word of the list that starts at pos, or an empty view.
std::string_view WordAt(std::string_view text, std::size_t pos, const Words& words) {
    // The first word in list order that matches is returned.
    for (const std::string& w : words) {
        if (At(text, pos, w)) {
            return w;
        }
    }
    return {};
}

bool ContainsAny(std::string_view text, const Words& words) {
    for (const std::string& w : words) {
        if (SubjectContainsAll(text, {w})) {
            return true;
        }
    }
    return false;
}

// These test ASCII ranges only; lead bytes of two-byte characters, all 0x81 or above, fail both.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ReadAmount uses a unit's index as its rank, so the units must stay from largest to smallest: a
// smaller index is a bigger unit.
struct Vocabulary {
    std::string won = K("원");
    // Units in falling order, with their value.
    std::array<std::pair<std::string, std::int64_t>, 6> units{{
        {K("억"), 100'000'000},
        {K("만"), 10'000},
        {K("천"), 1'000},
        {K("백"), 100},
        {K("십"), 10},
        {K("원"), 1},
    }};
    Words listPrice = ToCp949(
        {"새제품가", "신품가", "정가", "원가", "출고가", "구입가", "구매가", "시세", "판매가였던"});
    Words donation = ToCp949({"무료나눔", "나눔", "무료드림"});
    Words offer = ToCp949({"가격제안", "가격 제안", "가격협의", "가격 협의", "네고", "제안"});
    Words saleTag = ToCp949({"판매", "팝니다", "팜", "나눔", "급처"});
    Words buyTag = ToCp949({"구매", "삽니다", "구함", "구해요", "구합니다", "매입"});
    Words exchangeTag = ToCp949({"교환"});
    Words salePhrase = ToCp949({"팝니다", "판매", "팔아요", "팔아용", "급처", "처분"});
    Words buyPhrase = ToCp949({"삽니다", "구합니다", "구해요", "구해봅니다", "구매합니다",
                               "구매원합니다", "매입합니다", "구함", "매입"});
    Words exchangePhrase = ToCp949({"교환합니다", "교환원해요", "교환 원해요", "교환원함"});
    Words sold = ToCp949({"판매완료", "판매 완료", "거래완료", "거래 완료", "완판", "[완료]"});
    Words reserved = ToCp949({"예약중", "예약 중", "[예약]", "(예약)"});
    std::string openCorner = K("【");
    std::string closeCorner = K("】");
};

const Vocabulary& Vocab() {
    static const Vocabulary v;
    return v;
}

// Amounts or running groups above this make a reading fail rather than overflow.
constexpr std::int64_t kMaxWon = 1'000'000'000'000; // beyond any second-hand price

// A number as written: digits, optionally grouped by commas of three, with
// an optional decimal part.
struct Number {
    std::int64_t whole = 0;
    std::int64_t fraction = 0; // digits after the point
    std::int64_t fractionScale = 1;
    bool grouped = false;
    std::size_t end = 0;
};

std::optional<Number> ReadNumber(std::string_view text, std::size_t pos) {
    Number n;
    std::size_t p = pos;
    int digits = 0;
    while (p < text.size()) {
        if (IsDigit(text[p])) {
            // At most thirteen digits keep whole below 10^13, well within std::int64_t; a longer
            // run is no number.
            if (++digits > 13) {
                return std::nullopt;
            }
            n.whole = n.whole * 10 + (text[p] - '0');
            ++p;
        } else if (text[p] == ',' && p > pos && p + 3 < text.size() && IsDigit(text[p + 1]) &&
                   IsDigit(text[p + 2]) && IsDigit(text[p + 3]) &&
                   (p + 4 >= text.size() || !IsDigit(text[p + 4]))) {
            n.grouped = true;
            ++p;
        } else {
            break;
        }
    }
    // A decimal part is read only for an ungrouped number, so 1,234.5 stops at the point.
    if (p + 1 < text.size() && text[p] == '.' && IsDigit(text[p + 1]) && !n.grouped) {
        ++p;
        for (int i = 0; p < text.size() && IsDigit(text[p]); ++p, ++i) {
            // Only six fraction digits count. For 5.1234567, fraction is 123456 and fractionScale
            // is 1,000,000.
            if (i < 6) {
                n.fraction = n.fraction * 10 + (text[p] - '0');
                n.fractionScale *= 10;
            }
        }
    }
    n.end = p;
    return n;
}

// The amount written at pos ("3만5천원", "45,000원", "5.5만", "1억2천만원"):
// its value and where it ends; nullopt when the number there is no amount
// of money. As in Korean numerals, 억 and 만 each close a group of four
// digits, and 천, 백 and 십 count inside the group.
std::optional<std::int64_t> ReadAmount(std::string_view text, std::size_t pos, std::size_t& end) {
    const Vocabulary& v = Vocab();
    const std::size_t none = v.units.size();
    std::int64_t total = 0;
    std::int64_t group = 0;
    std::size_t lastBig = none;   // 억, 만
    std::size_t lastSmall = none; // 천, 백, 십
    std::size_t p = pos;
    bool any = false;
    for (;;) {
        // After a unit, one blank may stand before the next number.
        if (any && p + 1 < text.size() && text[p] == ' ' && IsDigit(text[p + 1])) {
            ++p;
        }
        if (p >= text.size() || !IsDigit(text[p])) {
            break;
        }
        const std::optional<Number> n = ReadNumber(text, p);
        if (!n) {
            return std::nullopt;
        }
        std::size_t q = n->end;
        // One blank may also stand between a number and its unit, as in 3 만.
        if (q < text.size() && text[q] == ' ') {
            ++q;
        }
        std::size_t unit = none;
        for (std::size_t u = 0; u < none; ++u) {
            if (At(text, q, v.units[u].first)) {
                unit = u;
                break;
            }
        }
        // 억 and 만 (10,000 and up) close a group; 천, 백, 십 and 원 add into the open group.
        const bool big = unit < none && v.units[unit].second >= 10'000;
        // A unit that is not smaller than the last of its kind ends the amount. In 3만 2만, reading
        // stops before 2, and ReadPrice later reads 2만 on its own.
        const bool outOfOrder =
            unit < none && any &&
            (big ? (lastBig != none && unit <= lastBig) : (lastSmall != none && unit <= lastSmall));
        if (unit == none || outOfOrder) {
            // A grouped number standing alone is an amount; anything else
            // ends the amount before it.
            if (!any && unit == none && n->grouped && n->fractionScale == 1) {
                // For example, 45,000 alone reads 45000, while an ungrouped 45000, or 5.5 with no
                // unit, is no amount.
                end = n->end;
                return n->whole;
            }
            break;
        }
        const std::int64_t scale = v.units[unit].second;
        if (n->fractionScale > 1 && scale < 1000) {
            return std::nullopt; // "5.5원" is no price
        }
        // For 5.5만: 5 × 10,000 + 5 × 10,000 / 10 = 55,000. Parts finer than one won are cut off by
        // integer division.
        const std::int64_t value = n->whole * scale + n->fraction * scale / n->fractionScale;
        p = q + v.units[unit].first.size();
        // A big unit multiplies the open group and adds the number before it: 2천3만 gives 2,000 ×
        // 10,000 + 30,000 = 20,030,000.
        if (big) {
            total += group * scale + value;
            group = 0;
            lastBig = unit;
            lastSmall = none;
        } else {
            group += value;
            lastSmall = unit;
        }
        // "2천만": a big unit right after a small one closes the group.
        for (std::size_t u = 0; !big && u < none && v.units[u].second >= 10'000; ++u) {
            // For 1억2천만원: after 억 the total is 100,000,000 and 2천 opens a group of 2,000. The 만
            // that follows adds 2,000 × 10,000, giving 120,000,000, and 원 ends the amount.
            if (At(text, p, v.units[u].first) && (lastBig == none || u > lastBig)) {
                total += group * v.units[u].second;
                group = 0;
                lastBig = u;
                lastSmall = none;
                p += v.units[u].first.size();
                break;
            }
        }
        if (total > kMaxWon || group > kMaxWon) {
            return std::nullopt;
        }
        any = true;
        // 원 read as a unit ends the amount: 45,000원 is 45,000.
        if (scale == 1) {
            break;
        }
        // A trailing 원 after another unit is consumed so that end lies past it: 3만5천원 reads 30,000
        // + 5,000 = 35,000.
        if (At(text, p, v.won)) {
            p += v.won.size();
            break;
        }
        if (p < text.size() && IsAsciiLetter(text[p])) {
            return std::nullopt; // "5만km" is a distance
        }
    }
    if (!any) {
        return std::nullopt;
    }
    end = p;
    return total + group;
}

// Also true for empty text, so a number right after a list-price word counts as that list price.
bool OnlySeparators(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != ':' && c != '-' && c != '=') {
            return false;
        }
    }
    return true;
}

} // namespace

// Runs of blanks (ASCII controls, space, DEL and the ideographic space) become one space, and none
// is kept at the start or end. Full-width ASCII becomes ASCII; every other character is copied as
// it is.
std::string NormaliseSubject(std::string_view cp949) {
    std::string out;
    out.reserve(cp949.size());
    bool blankPending = false;
    for (std::size_t i = 0; i < cp949.size();) {
        const std::size_t len = Cp949CharLength(cp949, i);
        const auto lead = static_cast<unsigned char>(cp949[i]);
        const auto trail = len == 2 ? static_cast<unsigned char>(cp949[i + 1]) : 0;
        bool blank = false;
        // Set to the ASCII byte a full-width form stands for: trail 0xC1 gives 0x41, which is A.
        // Trail 0xFE lies past the range and is copied unchanged.
        char ascii = 0;
        if (len == 1) {
            blank = lead <= 0x20 || lead == 0x7F;
        } else if (lead == 0xA1 && trail == 0xA1) {
            blank = true; // ideographic space
        } else if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xDC) {
            // Full-width forms of ASCII (row 3 of KS X 1001), but for the
            // won sign and the overline that stand where '\' and '~' would.
            ascii = static_cast<char>(trail - 0x80);
        }
        if (blank) {
            // Nothing is left pending before the first kept character, and a pending blank is
            // written only in front of the next kept one, so leading and trailing blanks vanish.
            blankPending = !out.empty();
        } else {
            if (blankPending) {
                out.push_back(' ');
                blankPending = false;
            }
            if (ascii != 0) {
                out.push_back(ascii);
            } else {
                out.append(cp949.substr(i, len));
            }
        }
        i += len;
    }
    return out;
}

// Every amount outside a list-price mention is read, and the last one is kept. In 정가 50만 팝니다 30만
// the asking price is 300,000, because only a blank separates 50만 from 정가.
PriceReading ReadPrice(std::string_view cp949) {
    const Vocabulary& v = Vocab();
    std::optional<std::int64_t> asking;
    std::size_t listPriceEnd = std::string_view::npos;
    for (std::size_t i = 0; i < cp949.size();) {
        const std::string_view listWord = WordAt(cp949, i, v.listPrice);
        if (!listWord.empty()) {
            i += listWord.size();
            listPriceEnd = i;
            continue;
        }
        const bool startsNumber =
            IsDigit(cp949[i]) && (i == 0 || (!IsDigit(cp949[i - 1]) &&
                                             !IsAsciiLetter(cp949[i - 1]) && cp949[i - 1] != '.'));
        if (startsNumber) {
            std::size_t end = i;
            const std::optional<std::int64_t> amount = ReadAmount(cp949, i, end);
            const bool listed = listPriceEnd != std::string_view::npos &&
                                OnlySeparators(cp949.substr(listPriceEnd, i - listPriceEnd));
            if (amount && !listed) {
                asking = amount;
            }
            // A bare 12345 gives no amount and leaves end at i; this loop moves past all five
            // digits.
            while (end < cp949.size() && (IsDigit(cp949[end]) || cp949[end] == ',')) {
                ++end; // the rest of a number that was no amount
            }
            i = std::max(end, i + 1);
            continue;
        }
        i += Cp949CharLength(cp949, i);
    }
    if (asking) {
        // An amount of 0, as in 0원, is read as a donation.
        return *asking == 0 ? PriceReading{PriceReading::Kind::Donation, 0}
                            : PriceReading{PriceReading::Kind::Won, *asking};
    }
    // Word lists are checked only when no amount was found, donation before offer.
    if (ContainsAny(cp949, v.donation)) {
        return {PriceReading::Kind::Donation, 0};
    }
    if (ContainsAny(cp949, v.offer)) {
        return {PriceReading::Kind::Offer, 0};
    }
    return {};
}

PriceReading ReadPrice(std::string_view subjectCp949, std::string_view bodyCp949) {
    const PriceReading subject = ReadPrice(subjectCp949);
    if (subject.kind == PriceReading::Kind::Won || subject.kind == PriceReading::Kind::Donation) {
        return subject;
    }
    const PriceReading body = ReadPrice(bodyCp949);
    // The body wins when it has an amount or donation, or when the subject found nothing. A
    // subject offer survives a body with no price: subject 가격제안 with an empty body stays Offer.
    if (body.kind == PriceReading::Kind::Won || body.kind == PriceReading::Kind::Donation ||
        subject.kind == PriceReading::Kind::None) {
        return body;
    }
    return subject;
}

std::optional<PriceReading> ReadPriceField(std::string_view cp949) {
    // Normalised first, so full-width digits and surrounding blanks are accepted.
    const std::string text = NormaliseSubject(cp949);
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t whole = 0;
    bool digitsOnly = true;
    // A field of digits and commas only is read as a plain number even without a unit: 45000 and
    // 45,000 both give 45,000, and 0 gives a donation.
    for (char c : text) {
        if (IsDigit(c)) {
            whole = whole * 10 + (c - '0');
            if (whole > kMaxWon) {
                return std::nullopt;
            }
        } else if (c != ',') {
            digitsOnly = false;
            break;
        }
    }
    if (digitsOnly) {
        return whole == 0 ? PriceReading{PriceReading::Kind::Donation, 0}
                          : PriceReading{PriceReading::Kind::Won, whole};
    }
    // Anything else is read as free text, and no reading there means no price.
    const PriceReading read = ReadPrice(text);
    if (read.kind == PriceReading::Kind::None) {
        return std::nullopt;
    }
    return read;
}

PostKind ReadPostKind(std::string_view subjectCp949) {
    const Vocabulary& v = Vocab();
    const std::string text = NormaliseSubject(subjectCp949);
    std::string_view tag;
    // The tag is the text inside a leading [..], (..) or 【..】; without a closing mark there is no
    // tag.
    if (!text.empty() && (text[0] == '[' || text[0] == '(')) {
        const std::size_t close = text.find(text[0] == '[' ? ']' : ')');
        if (close != std::string::npos) {
            tag = std::string_view(text).substr(1, close - 1);
        }
    } else if (At(text, 0, v.openCorner)) {
        const std::size_t close = text.find(v.closeCorner);
        if (close != std::string::npos) {
            tag = std::string_view(text).substr(v.openCorner.size(), close - v.openCorner.size());
        }
    }
    // Tag words come before phrases found anywhere in the text, and within each, sale comes before
    // buy and buy before exchange: [구매] 노트북 팝니다 reads Buy.
    if (ContainsAny(tag, v.saleTag)) {
        return PostKind::Sale;
    }
    if (ContainsAny(tag, v.buyTag)) {
        return PostKind::Buy;
    }
    if (ContainsAny(tag, v.exchangeTag)) {
        return PostKind::Exchange;
    }
    if (ContainsAny(text, v.salePhrase)) {
        return PostKind::Sale;
    }
    if (ContainsAny(text, v.buyPhrase)) {
        return PostKind::Buy;
    }
    if (ContainsAny(text, v.exchangePhrase)) {
        return PostKind::Exchange;
    }
    // Text with no known word counts as a sale.
    return PostKind::Sale;
}

std::optional<ListingState> ReadSubjectState(std::string_view subjectCp949) {
    const Vocabulary& v = Vocab();
    // Sold words are checked first, so a subject with both sold and reserved words reads Sold.
    if (ContainsAny(subjectCp949, v.sold)) {
        return ListingState::Sold;
    }
    if (ContainsAny(subjectCp949, v.reserved)) {
        return ListingState::Reserved;
    }
    return std::nullopt;
}

namespace {
constexpr std::array<std::pair<ListingState, const char*>, 4> kStateNames{{
    {ListingState::Active, "active"},
    {ListingState::Reserved, "reserved"},
    {ListingState::Sold, "sold"},
    {ListingState::Removed, "removed"},
}};
} // namespace

std::optional<ListingState> ParseListingState(std::string_view word) {
    for (const auto& [state, name] : kStateNames) {
        // An exact, case-sensitive match: Sold, or sold with a blank around it, gives nothing.
        if (word == name) {
            return state;
        }
    }
    return std::nullopt;
}

const char* ListingStateName(ListingState state) {
    for (const auto& [s, name] : kStateNames) {
        if (s == state) {
            return name;
        }
    }
    // A value missing from the table is named active.
    return "active";
}

} // namespace pelorind::ingest
