/*
 * Builds result rows by hand for the list tests, with no server involved. RowSpec holds the fields
 * a test may vary and defaults for the rest. AddRow passes the subject, price and market through
 * K, copies the other fields, and appends one row to the given ResultTable.
 */
#pragma once

// Result tables made by hand for the list tests.
#include "core/common/Cp949.h"
#include "core/common/ResultTable.h"

#include <string>

namespace pelorin::test {

struct RowSpec {
    std::string subject = "subject";
    std::string price = "1,000원";
    std::string market = "market";
    std::string cheatNumber = "";
    std::string cheatCount = "";
    std::string url = "https://market1.example.kr/item/1";
    std::string regDate = "2026-12-01";
    int page = 1;
    int marketRank = 0;
    std::string loginKind = "0";
    int donation = 0;
};

// Texts are given in UTF-8 and stored as code page 949.
inline ResultTable::Row AddRow(ResultTable& table, const RowSpec& s) {
    const std::string subject = K(s.subject), price = K(s.price), market = K(s.market);
    ResultRowValues v;
    // Market and link IDs and the safe dealing and prepaid phone flags are fixed, so rows built
    // here differ only in what RowSpec carries.
    v.MarketID = "1";
    v.LinkID = "1";
    v.MarketName = market;
    v.Subject = subject;
    v.ItemURL = s.url;
    v.Price = price;
    v.SafeDealingKind = "0";
    v.LoginKind = s.loginKind;
    v.PrePaidPhone = "0";
    v.CheatNumber = s.cheatNumber;
    v.CheatCount = s.cheatCount;
    v.RegDate = s.regDate;
    v.PageNo = s.page;
    v.MarketRank = s.marketRank;
    v.IsDonationPage = s.donation;
    return table.Append(v);
}

} // namespace pelorin::test
