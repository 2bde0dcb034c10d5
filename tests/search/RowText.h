/*
 * Builds result pages in wire form. Fields of a row are joined with byte 0x01 and rows with byte
 * 0x02, each field first passed through K. WireRow holds a default for every field, so a test
 * changes only the one it checks.
 */
#pragma once

// Builders for SN00 result pages in tests and benchmarks.

#include "core/common/Cp949.h"

#include <string>
#include <vector>

namespace pelorin::testing {

// The 15 fields of a result row, in wire order, as UTF-8 for readability.
struct WireRow {
    // The spaces around PrePaidPhone, CheatNumber and CheatCount are deliberate: the output tests
    // expect them trimmed.
    std::string LinkID = "1001", MarketID = "M01", MarketName = "중고나라";
    std::string Subject = "아이폰 팝니다", ItemURL = "http://market.example/view?id=1001";
    std::string Price = "350,000원", MarketRank = "1", IsDonationPage = "0";
    std::string SafeDealingKind = "1", LoginKind = "0", PrePaidPhone = " 0 ";
    std::string CheatNumber = " 01012345678 ", CheatCount = " 5 ";
    std::string RegDate = "2026-12-01 10:20:30", ItemKind = "1";

    std::string Wire() const {
        // The order of this list is the wire order. Reordering it shifts every field the decoder
        // reads.
        const std::vector<const std::string*> f = {
            &LinkID,       &MarketID,    &MarketName,     &Subject,         &ItemURL,
            &Price,        &MarketRank,  &IsDonationPage, &SafeDealingKind, &LoginKind,
            &PrePaidPhone, &CheatNumber, &CheatCount,     &RegDate,         &ItemKind};
        std::string out;
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (i > 0)
                out.push_back('\x01');
            out += K(*f[i]);
        }
        return out;
    }
};

// An empty vector gives an empty page, and a single row gives its Wire() with no separator.
inline std::string Page(const std::vector<WireRow>& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out.push_back('\x02');
        out += rows[i].Wire();
    }
    return out;
}

} // namespace pelorin::testing
