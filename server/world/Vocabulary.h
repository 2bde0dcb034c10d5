#pragma once

#include <span>
#include <string_view>

namespace pelorind::world {

// The goods of one second-level category: product names (UTF-8) and the
// price band their listings ask, in won.
struct Product {
    std::string_view name;
    std::span<const std::string_view> variants; // model or size words, may be empty
    int minPrice;
    int maxPrice;
};

struct LeafCategory {
    int id;
    std::string_view name;
    std::span<const Product> products;
};

struct TopCategory {
    int id;
    std::string_view name;
    std::span<const LeafCategory> leaves; // without the "전체" child
};

// The category tree of the sample world. The first top-level category is
// "전체" (all) with only its own "전체" child; every other top-level category
// t has the child t*100 "전체" (all of t) followed by its leaves.
std::span<const TopCategory> Categories();

// Words a subject is made of, besides the product.
std::span<const std::string_view> Conditions();  // 미개봉, S급, ...
std::span<const std::string_view> Extras();      // 풀박스, 택포, ...
std::span<const std::string_view> Endings();     // 팝니다, 판매합니다, ...
std::span<const std::string_view> Regions();     // 서울, 부산, ...
std::span<const std::string_view> MarketStems(); // 알뜰, 번개, ...
std::span<const std::string_view> MarketKinds(); // 장터, 마켓, 카페, ...

// Keywords the service refuses (illegal goods).
std::span<const std::string_view> DeniedKeywords();

} // namespace pelorind::world
