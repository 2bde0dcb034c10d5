#pragma once

// Categories: the CT00 exchange, the category table (kmtCategory) and the
// two combo lists built from it.
//
//   CategoryTable table;
//   if (LoadCategories(socket, serverAddress, osVersionText, table)) {
//       ComboList top = FillCategoryCombo(table, "0");         // rcbC1
//       ComboList sub = FillCategoryCombo(table, top.values[0]); // rcbC2
//   }
//
// CategoryModel keeps the table and the two current selections for widgets
// that bind rcbC1/rcbC2 to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::net {
class TplSocket;
}

namespace pelorin::search {

// The platform's string-list splitter: separator, CR and LF end a piece,
// empty pieces are dropped, text between a pair of ' or " is not cut (the
// quotes stay in the piece).
std::vector<std::string> SplitStringList(std::string_view text, char separator);

struct CategoryRow {
    int ParentID = 0;
    int CategoryID = 0;
    std::string CategoryName; // at most 100 bytes
};

using CategoryTable = std::vector<CategoryRow>;

// The CT00 body as rows; nullopt (with a reason) when a record has fewer
// than three fields or an identifier is not a number.
std::optional<CategoryTable> ParseCategories(std::string_view body, std::string& error);

// One CT00 exchange on a connected socket. The table is replaced only when
// the whole reply was read and parsed.
bool RequestCategories(net::TplSocket& socket, std::string_view osVersionText,
                       CategoryTable& table);

// Connects (3000 ms / 3000 ms) and requests the tree.
bool LoadCategories(net::TplSocket& socket, const std::string& serverAddress,
                    std::string_view osVersionText, CategoryTable& table);

// A combo's two parallel lists.
struct ComboList {
    std::vector<std::string> items;  // CategoryName
    std::vector<std::string> values; // CategoryID as text
    bool ok = true;                  // false: parent not a number
};

// The rows whose ParentID equals parent, in table order.
ComboList FillCategoryCombo(const CategoryTable& table, std::string_view parent);

// The category pair of the search panel.
class CategoryModel {
public:
    void SetTable(CategoryTable table); // refills both lists, first items selected
    const CategoryTable& Table() const { return table_; }
    bool Loaded() const { return !top_.items.empty(); }

    const ComboList& TopLevel() const { return top_; } // rcbC1
    const ComboList& Children() const { return sub_; } // rcbC2
    int TopIndex() const { return topIndex_; }
    int ChildIndex() const { return subIndex_; }

    // rcbC1Change: select a top-level item and refill the children.
    void SelectTop(int index);
    void SelectChild(int index);
    // Selects by value (ShowSearchConditions); none when absent.
    void SelectTopValue(std::string_view id);
    void SelectChildValue(std::string_view id);

    std::string TopValue() const;
    std::string TopText() const;
    std::string ChildValue() const;
    std::string ChildText() const;

private:
    CategoryTable table_;
    ComboList top_, sub_;
    int topIndex_ = -1, subIndex_ = -1;
};

} // namespace pelorin::search
