#pragma once

#include <cstdint>
#include <string>

namespace pelorind {

// One listing as stored, with the attributes of its market copied in so that
// a search result row or a watch match needs nothing else. Texts are code
// page 949 bytes.
struct Listing {
    std::int64_t id = 0;         // LinkID on the wire; grows with arrival
    int marketId = 0;            // MarketID (at most 4 digits)
    std::string marketName;      // MarketName
    std::string subject;         // Subject
    std::string url;             // ItemURL
    std::string priceText;       // Price as shown, "12,000원" or "0원"
    std::int64_t priceValue = 0; // 0 when no price is stated
    int marketRank = 4;          // 1 best (top 15%), 2 top 30%, 3 top 50%, 4 the rest
    int isDonation = 0;          // IsDonationPage: listed on a donation board
    int safeDealing = 0;         // SafeDealingKind of the market: 0 no, 1 yes
    int loginKind = 0;           // LoginKind of the market: 0 not needed, 1 needed
    int prepaidPhone = 0;        // PrePaidPhone: the seller gives a prepaid number
    std::string cheatNumber;     // CheatNumber: number named in the listing, may be empty
    int cheatCount = 0;          // CheatCount: fraud reports filed against it
    std::int64_t regTime = 0;    // registration time, Unix seconds (UTC)
    int itemKind = 1;            // ItemKind: 1 used, 2 display/returned/refurbished
    int dealingKind = 3;         // bit 1 direct dealing, bit 2 parcel delivery
    int sellerKind = 1;          // 1 private, 2 business
    int category1 = 0;           // top-level category id
    int category2 = 0;           // second-level category id
    // Known for some markets only, and kept beside the listing (the item
    // clusters), not in its row: empty when the market does not tell.
    std::string seller; // the seller's handle at the market
    std::string image;  // the first image's address or hash
};

} // namespace pelorind
