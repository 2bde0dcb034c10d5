/*
 * Guesses a listing's category by matching code page 949 words against tables built once from the
 * sample-world vocabulary. On first use CategoryTables builds two lists: product entries, where
 * every word of a product name must occur, and category entries, one for each word of a leaf or
 * top-level name. GuessCategory looks first for the heaviest product in the subject, then in the
 * hint. Only after that does it walk the category entries over the hint and take the first match.
 * Leaf entries are listed before top-level ones, so a leaf name wins over its top-level name.
 */
#include "server/ingest/Category.h"

#include "core/common/Cp949.h"
#include "server/search/Keywords.h"
#include "server/store/KeywordIndex.h"
#include "server/world/Vocabulary.h"

#include <string>
#include <vector>

namespace pelorind::ingest {
namespace {

struct Entry {
    CategoryPlace place;
    std::vector<std::string> words; // code page 949
    // Used to prefer the longer product name: an entry whose words are 4 and 6 bytes weighs 10 and
    // beats one of 8.
    std::size_t weight = 0;         // bytes of all words
};

// Splits a UTF-8 name at blanks and slashes into code page 949 words.
std::vector<std::string> NameWords(std::string_view utf8) {
    std::vector<std::string> words;
    for (const std::string& w : SplitKeywordWords(utf8)) {
        std::size_t start = 0;
        // The test start <= size lets the piece after the last slash, or the whole word when there
        // is no slash, be taken. For example, "a/b" gives "a" and "b"; empty pieces from doubled
        // or edge slashes are skipped.
        while (start <= w.size()) {
            const std::size_t slash = std::min(w.find('/', start), w.size());
            if (slash > start) {
                words.push_back(pelorin::K(std::string_view(w).substr(start, slash - start)));
            }
            start = slash + 1;
        }
    }
    return words;
}

Entry MakeEntry(CategoryPlace place, std::vector<std::string> words) {
    Entry e{place, std::move(words), 0};
    for (const std::string& w : e.words) {
        e.weight += w.size();
    }
    return e;
}

struct Tables {
    std::vector<Entry> products;   // every word must be there
    std::vector<Entry> categories; // one word of the name is enough
};

const Tables& CategoryTables() {
    // Built once, on the first call, as a function-local static, whose initialisation C++ makes
    // thread-safe.
    static const Tables tables = [] {
        Tables t;
        for (const world::TopCategory& top : world::Categories()) {
            for (const world::LeafCategory& leaf : top.leaves) {
                const CategoryPlace place{top.id, leaf.id};
                for (const world::Product& product : leaf.products) {
                    t.products.push_back(MakeEntry(place, NameWords(product.name)));
                }
                for (std::string& w : NameWords(leaf.name)) {
                    t.categories.push_back(MakeEntry(place, {std::move(w)}));
                }
            }
        }
        // Top-level names place a listing in their first leaf only when no
        // leaf name matched.
        for (const world::TopCategory& top : world::Categories()) {
            // A top-level category without leaves has nowhere to place a listing, so its words add
            // no entry.
            if (!top.leaves.empty()) {
                for (std::string& w : NameWords(top.name)) {
                    t.categories.push_back(
                        MakeEntry({top.id, top.leaves.front().id}, {std::move(w)}));
                }
            }
        }
        return t;
    }();
    return tables;
}

std::optional<CategoryPlace> BestProduct(std::string_view text) {
    const Entry* best = nullptr;
    for (const Entry& e : CategoryTables().products) {
        // The weight is tested first, so only a heavier entry pays for the text search; on equal
        // weight the earlier entry stays.
        if ((best == nullptr || e.weight > best->weight) && SubjectContainsAll(text, e.words)) {
            best = &e;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->place;
}

} // namespace

std::optional<CategoryPlace> GuessCategory(std::string_view subjectCp949,
                                           std::string_view hintCp949) {
    if (auto place = BestProduct(subjectCp949)) {
        return place;
    }
    // Without a hint, only the product table is tried against the subject.
    if (hintCp949.empty()) {
        return std::nullopt;
    }
    if (auto place = BestProduct(hintCp949)) {
        return place;
    }
    // The first entry in table order that matches wins, whatever its length.
    for (const Entry& e : CategoryTables().categories) {
        if (SubjectContainsAll(hintCp949, e.words)) {
            return e.place;
        }
    }
    return std::nullopt;
}

CategoryPlace OtherCategory() {
    // The first leaf of the last top-level category in the vocabulary.
    const world::TopCategory& last = world::Categories().back();
    return {last.id, last.leaves.front().id};
}

} // namespace pelorind::ingest
