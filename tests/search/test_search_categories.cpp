// The category reply splitter, the category table and the combo lists.

#include "core/common/Cp949.h"
#include "core/search/Categories.h"

#include <gtest/gtest.h>

namespace pelorin::search {
namespace {

using Pieces = std::vector<std::string>;

// SplitStringList cuts at the separator and at CR or LF, drops empty pieces and keeps blanks. Text
// between single or double quotes stays in one piece with its quotes, even across a separator or
// CR, and a quote with no partner runs to the end of the text.
TEST(SplitStringList, SplitterRules) {
    struct Case {
        std::string text;
        Pieces pieces;
    };
    const Case cases[] = {
        {"a\x01"
         "b",
         {"a", "b"}},
        {"a\x01\x01"
         "b\x01",
         {"a", "b"}},                           // empty pieces dropped
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}}, // CR and LF end a piece
        {"\x01\x01", {}},
        {"", {}},
        {"'a\x01"
         "b'\x01"
         "c",
         {"'a\x01"
          "b'",
          "c"}},                                  // quoted text stays whole, quotes kept
        {"x\"a\rb\"y\x01z", {"x\"a\rb\"y", "z"}}, // also across CR
        {"'a\"b'\x01"
         "c",
         {"'a\"b'", "c"}},                    // the other quote inside
        {"'open\x01rest", {"'open\x01rest"}}, // an unclosed quote runs to the end
        {" a \x01 b", {" a ", " b"}},         // blanks are kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitStringList(c.text, '\x01'), c.pieces) << c.text;
}

// Builds one category record from the parent id, its own id and its name joined by 0x01; the tests
// join records with 0x02, with or without a trailing one.
std::string Record(const std::string& parent, const std::string& id, const std::string& name) {
    return parent + "\x01" + id + "\x01" + K(name);
}

// The table keeps the reply's order, so index 1 is the second record even though its parent's
// other child comes later. FillCategoryCombo lists a parent's children in that same order.
TEST(ParseCategories, TwoLevelsInReplyOrder) {
    std::string error;
    const auto table = ParseCategories(
        Record("0", "10", "디지털") + "\x02" + Record("10", "11", "휴대폰") + "\x02" +
            Record("0", "20", "의류") + "\x02" + Record("10", "12", "노트북") + "\x02",
        error);
    ASSERT_TRUE(table) << error;
    ASSERT_EQ(table->size(), 4u);
    EXPECT_EQ((*table)[1].ParentID, 10);
    EXPECT_EQ((*table)[1].CategoryID, 11);
    EXPECT_EQ((*table)[1].CategoryName, K("휴대폰"));

    // Parent id 0 marks the top level; an id without children gives empty lists, and an empty id
    // gives a list that is not ok.
    const ComboList top = FillCategoryCombo(*table, "0");
    EXPECT_EQ(top.values, (Pieces{"10", "20"}));
    EXPECT_EQ(top.items, (Pieces{K("디지털"), K("의류")}));
    EXPECT_EQ(FillCategoryCombo(*table, "10").values, (Pieces{"11", "12"}));
    EXPECT_TRUE(FillCategoryCombo(*table, "20").items.empty());
    EXPECT_FALSE(FillCategoryCombo(*table, "").ok);
}

// One bad record fails the whole load and leaves an error text, even after a good record. With an
// empty name, the splitter drops the empty piece, so the record has two fields instead of three,
// as happens with the empty parent.
TEST(ParseCategories, BadRecordsFailTheWholeLoad) {
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"empty name loses the field", Record("0", "10", "디지털") + "\x02" +
                                           "10\x01"
                                           "11\x01"},
        {"identifier not a number", Record("0", "x", "a")},
        {"parent not a number", Record("", "10", "a")}, // the empty parent drops out too
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseCategories(c.body, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Sixty syllables are cut to a 100-byte name, and the cut falls between characters rather than
// inside one.
TEST(ParseCategories, LongNamesAreCutAtACharacter) {
    std::string name;
    for (int i = 0; i < 60; ++i)
        name += "가";
    std::string error;
    const auto table = ParseCategories(Record("0", "1", name), error);
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[0].CategoryName.size(), 100u);
}

// SetTable selects the first top category and its first child. Selecting a top with no children
// empties the child list and its value, and selecting a child value that is not listed leaves no
// child selected, index -1.
TEST(CategoryModel, SelectingAParentRefillsItsChildren) {
    std::string error;
    auto table =
        ParseCategories(Record("0", "10", "디지털") + "\x02" + Record("10", "11", "휴대폰") +
                            "\x02" + Record("0", "20", "의류"),
                        error);
    ASSERT_TRUE(table);
    CategoryModel m;
    EXPECT_FALSE(m.Loaded());
    m.SetTable(*table);
    ASSERT_TRUE(m.Loaded());
    EXPECT_EQ(m.TopValue(), "10");
    EXPECT_EQ(m.ChildValue(), "11");
    EXPECT_EQ(m.ChildText(), K("휴대폰"));
    m.SelectTop(1); // a category without children empties the second combo
    EXPECT_EQ(m.TopText(), K("의류"));
    EXPECT_TRUE(m.Children().items.empty());
    EXPECT_EQ(m.ChildValue(), "");
    m.SelectTopValue("10");
    m.SelectChildValue("11");
    EXPECT_EQ(m.TopIndex(), 0);
    EXPECT_EQ(m.ChildIndex(), 0);
    m.SelectChildValue("99");
    EXPECT_EQ(m.ChildIndex(), -1);

    CategoryModel empty;
    // A table with no parent-0 record has no top level, so Loaded stays false even though the
    // table holds a row.
    empty.SetTable({{10, 11, "orphan"}}); // no top level: counts as not loaded
    EXPECT_FALSE(empty.Loaded());
}

} // namespace
} // namespace pelorin::search
