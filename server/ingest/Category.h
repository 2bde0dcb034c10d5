#pragma once

#include <optional>
#include <string_view>

namespace pelorind::ingest {

// A listing's place in the category tree (top-level and second-level id).
struct CategoryPlace {
    int top = 0;
    int leaf = 0;
    bool operator==(const CategoryPlace&) const = default;
};

// The category a subject's goods belong to, by the words of the product
// vocabulary ("맥북 프로" needs both words, wherever they stand; the product
// with the most matched text wins, so "캠핑의자" beats "의자"). The
// market's hint (its own board or category name) is read the same way, then
// against the category names, when the subject names no product. Code page
// 949 texts; nullopt when neither says.
std::optional<CategoryPlace> GuessCategory(std::string_view subjectCp949,
                                           std::string_view hintCp949 = {});

// Where listings go that nothing places: "기타".
CategoryPlace OtherCategory();

} // namespace pelorind::ingest
