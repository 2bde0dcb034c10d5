#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorind::ingest {

// Reading listings as people write them on market boards. Every function
// takes and returns code page 949 text, the form texts have once they are
// inside pelorind; feeds and pushed bodies are converted on arrival.

// The subject as it is stored: full-width letters, digits and signs become
// their ASCII forms, the ideographic space and control characters become
// blanks, runs of blanks collapse to one, and the ends are trimmed.
std::string NormaliseSubject(std::string_view cp949);

// What a post says about its price.
struct PriceReading {
    enum class Kind {
        None,     // nothing stated
        Won,      // an amount: won holds it
        Offer,    // "가격제안", "네고": the buyer names the price
        Donation, // "나눔", "무료나눔": given away
    };
    Kind kind = Kind::None;
    std::int64_t won = 0;

    bool operator==(const PriceReading&) const = default;
};

// The asking price in a subject or a body: "50만원", "45,000원", "5.5만",
// "3만5천원", "1억2천만원". An amount directly after a list-price word
// ("정가", "출고가", ...) is not the asking price; of the others the last one
// counts ("50만원 -> 45만원"). A bare number counts only when it is grouped
// by commas ("45,000"). Without an amount, the donation and offer words
// decide.
PriceReading ReadPrice(std::string_view cp949);

// The subject first, the body where the subject names no amount.
PriceReading ReadPrice(std::string_view subjectCp949, std::string_view bodyCp949);

// A price field as posted, either a number in won or a text read like a
// subject; nullopt when the text is neither.
std::optional<PriceReading> ReadPriceField(std::string_view cp949);

// Whether a post offers goods or asks for them. A leading tag ("[판매]",
// "(구매)", "【교환】") decides; without one, a buying phrase ("삽니다",
// "구합니다") makes a buy post unless a selling phrase is there too. Posts
// that say nothing are offers, as on every sale board.
enum class PostKind { Sale, Buy, Exchange };
PostKind ReadPostKind(std::string_view subjectCp949);

// The state of a listing as its subject announces it ("판매완료", "예약중").
enum class ListingState { Active, Reserved, Sold, Removed };
std::optional<ListingState> ReadSubjectState(std::string_view subjectCp949);

// "active", "reserved", "sold", "removed"; nullopt for anything else.
std::optional<ListingState> ParseListingState(std::string_view word);
const char* ListingStateName(ListingState state);

} // namespace pelorind::ingest
