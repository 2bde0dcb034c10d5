/*
 * Generates synthetic SN00 result pages from a caller-seeded Mersenne Twister. MakeRow builds one
 * row of 15 fields joined by byte 0x01. MakePages joins rows with byte 0x02 into one string per
 * page and numbers link IDs consecutively across all pages. Each generated value depends on the
 * seed and on how many rows were made before it.
 */
#pragma once

// Realistic SN00 result pages for the benchmarks: 15 fields per row,
// Korean subjects and market names, URLs of the usual length.

#include "core/common/Cp949.h"

#include <random>
#include <string>
#include <vector>

namespace pelorin::bench {

// The link ID appears twice: as the first field and at the end of the URL's query string.
inline std::string MakeRow(std::mt19937& rng, long long linkId) {
    static const std::vector<std::string> words = {
        K("아이폰"), K("갤럭시"), K("노트북"), K("맥북"), K("자전거"), K("캠핑"),   K("텐트"),
        K("미개봉"), K("급처"),   K("풀박스"), K("정품"), K("중고"),   K("팝니다"), K("새상품")};
    static const std::vector<std::string> markets = {K("중고나라"), K("번개장터"), K("당근마켓"),
                                                     K("세컨드샵"), K("골마켓"),   K("캠핑장터")};
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    std::string subject;
    for (int i = 0; i < 6; ++i)
        subject += pick(words) + " ";
    // One price in ten is zero. Otherwise the price is 1 to 2000 thousands; for example, rng() %
    // 2000 == 41 gives "42,000" plus the suffix.
    const std::string price =
        rng() % 10 == 0 ? K("0원") : std::to_string(rng() % 2000 + 1) + ",000" + K("원");
    // Months fall from 10 to 12, days from 10 to 27, hours from 10 to 19 and minutes from 20 to
    // 29.
    const std::string date = "2026-" + std::to_string(10 + rng() % 3) + "-" +
                             std::to_string(10 + rng() % 18) + " 1" + std::to_string(rng() % 10) +
                             ":2" + std::to_string(rng() % 10) + ":30";
    const std::vector<std::string> f = {
        std::to_string(linkId),
        std::to_string(100 + rng() % 400),
        pick(markets),
        subject,
        "http://market" + std::to_string(rng() % 400) +
            ".example.co.kr/board/view.php?id=sale&no=" + std::to_string(linkId),
        price,
        std::to_string(rng() % 4),
        std::to_string(rng() % 2),
        std::to_string(rng() % 2),
        std::to_string(rng() % 2),
        " 0 ",
        rng() % 5 == 0 ? "01012345678" : "",
        rng() % 5 == 0 ? std::to_string(rng() % 20) : "0",
        date,
        std::to_string(1 + rng() % 2)};
    std::string row;
    // Separators go only between fields, so the 15 fields give 14 separators and no trailing one.
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i)
            row.push_back('\x01');
        row += f[i];
    }
    return row;
}

// count pages of rowsPerPage rows each.
inline std::vector<std::string> MakePages(int count, int rowsPerPage, unsigned seed = 7) {
    // The default seed 7 is shared by every caller that omits it, so separate calls produce
    // identical pages.
    std::mt19937 rng(seed);
    std::vector<std::string> pages;
    // Ids continue across pages, so 1000 pages of 100 rows carry the ids 1000000 to 1099999.
    long long id = 1000000;
    for (int p = 0; p < count; ++p) {
        std::string page;
        for (int r = 0; r < rowsPerPage; ++r) {
            if (r)
                page.push_back('\x02');
            page += MakeRow(rng, id++);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace pelorin::bench
