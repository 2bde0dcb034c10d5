// pelorind's request parsing and condition handling: the envelope of any
// deciphered payload, the 22 search conditions made from it (the input's
// fields first, the client's usual values after them), and what a search
// does with accepted conditions: keyword words, index expressions and the
// match against a listing.
#include "FuzzCheck.h"
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "server/core/Dispatcher.h"
#include "server/core/Handler.h"
#include "server/search/Keywords.h"
#include "server/search/SearchConditions.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorind;
    const std::string_view in = pelorin::fuzz::Bytes(data, size);

    std::vector<std::string> fields;
    if (const auto request = ParseRequest(in, "127.0.0.1")) {
        FUZZ_CHECK(request->code.size() == 4);
        CompareVersions(request->version, "1.0.0.1506");
        fields = request->fields;
    } else {
        fields = pelorin::net::SplitFields(in, pelorin::net::FIELD_SEP);
    }
    const std::vector<std::string> usual = {
        "0", "0", "0", "",  "",  "",  "",  "",  "",  "", "0", pelorin::K("의자"),
        "3", "3", "3", "3", "3", "0", "7", "1", "0", "0"};
    for (std::size_t i = fields.size(); i < usual.size(); ++i) {
        fields.push_back(usual[i]);
    }
    try {
        const SearchConditions c = ParseSearchConditions(fields);
        FUZZ_CHECK(c.keyword.find('\0') == std::string::npos);
        std::vector<std::string> wordsUtf8;
        for (const std::string& word : c.words) {
            wordsUtf8.push_back(pelorin::Cp949ToUtf8(word));
        }
        TrigramMatch(wordsUtf8);
        BigramMatch(wordsUtf8);
        Listing listing;
        listing.subject = std::string(in.substr(0, 200));
        listing.priceValue = static_cast<std::int64_t>(size) * 1000;
        ListingMatches(c, listing, 1700000000);
        FUZZ_CHECK(c.mode != SearchConditions::Mode::Keyword ||
                   SubjectContainsAll(c.keyword, c.words));
    } catch (const RequestError&) {
        // Refused with a text for the client: what hostile conditions get.
    }
    SplitKeywordWords(in);
    BigramDocument(pelorin::Cp949ToUtf8(in.substr(0, 400)));
    return 0;
}
