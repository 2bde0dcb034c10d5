#pragma once

// ResultTable: the in-memory table of result rows (kmtData's layout), used by
// every search job and by the market-watch list.
//
// Rows are appended and never move: a row is addressed by its index (Row) in
// append order. Texts live in one chunked arena, cut to their byte limits in
// code page 949 without splitting a character; a row itself is a small fixed
// record. Sorting never moves rows: the sorts fill or reorder a vector of row
// indexes (a permutation) that a view keeps as its order.
//
//   ResultTable t;
//   ResultRowValues v; v.LinkID = "17"; ... ; v.PageNo = t.Marker;
//   ResultTable::Row r = t.Append(v);          // ID assigned from 1
//   std::string_view subject = t.Text(r, ResultField::Subject);
//   auto order = t.RowsWithPageNo(3);          // filter by PageNo
//   t.SortRows(order, ResultSort::RegDateThenLinkIdDesc);
//
// Not thread-safe; one owner thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace pelorin {

// The result-row layout, in table order.
enum class ResultField : std::uint8_t {
    ID,
    MarketID,
    PageNo,
    LinkID,
    MarketName,
    Subject,
    ItemURL,
    Price,
    MarketRank,
    IsDonationPage,
    SafeDealingKind,
    LoginKind,
    PrePaidPhone,
    CheatNumber,
    CheatCount,
    RegDate,
    ItemKind,
};
inline constexpr std::size_t kResultFieldCount = 17;

struct ResultFieldDef {
    std::string_view name;
    bool isText;
    std::size_t maxBytes; // texts only
};
extern const std::array<ResultFieldDef, kResultFieldCount> kResultFields;

// RegDate is sent as date and time; the tables keep the date, these bytes.
inline constexpr std::size_t kRegDateDateBytes = 10;

// Values for one new row; texts longer than their limit are cut when stored.
struct ResultRowValues {
    std::string_view MarketID, LinkID, MarketName, Subject, ItemURL, Price;
    std::string_view SafeDealingKind, LoginKind, PrePaidPhone, CheatNumber, CheatCount, RegDate;
    int PageNo = 0;
    int MarketRank = 0;
    int IsDonationPage = 0;
    int ItemKind = 0;
};

enum class ResultSort {
    RegDateThenLinkIdDesc, // refill all, append page
    RegDateThenIdDesc,     // refill filtered (market watch)
};

class ResultTable {
public:
    using Row = std::uint32_t;

    ResultTable();
    ~ResultTable();
    ResultTable(ResultTable&&) noexcept;
    ResultTable& operator=(ResultTable&&) noexcept;

    std::size_t Count() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    // Removes every row; IDs start again at 1. The marker is kept.
    void Clear();

    Row Append(const ResultRowValues& values);

    int ID(Row r) const { return rows_[r].id; }
    int PageNo(Row r) const { return rows_[r].pageNo; }
    // Integer fields (ID, PageNo, MarketRank, IsDonationPage, ItemKind); 0 for texts.
    int Integer(Row r, ResultField f) const;
    // Text fields; empty for integer fields.
    std::string_view Text(Row r, ResultField f) const;
    // Every field of a row, the texts as views into this table (valid until
    // it changes): what Append takes, so a row can be copied to another table.
    ResultRowValues Values(Row r) const;

    // Row indexes in append order, all or those whose PageNo equals pageNo.
    std::vector<Row> AllRows() const;
    std::vector<Row> RowsWithPageNo(int pageNo) const;
    // Orders the indexes, texts compared byte by byte as stored.
    void SortRows(std::vector<Row>& rows, ResultSort sort) const;

    // The integer kept beside the rows: a search job's PageCounter, or the
    // WatchID selected in the watch tree.
    int Marker = 0;
    // Bytes of a row's RegDate kept when a page is decoded: the date (the
    // first 10 characters of the date and time sent) in the window's tables;
    // up to the field's limit to keep the time as well.
    std::size_t RegDateBytes = kRegDateDateBytes;

    // Bytes held by rows and texts (for measurements).
    std::size_t MemoryBytes() const;

private:
    static constexpr std::size_t kTextCount = 12;
    struct Stored {
        std::int32_t id;
        std::int32_t pageNo;
        std::int32_t itemKind;
        std::int16_t marketRank;
        std::int16_t isDonationPage;
        std::uint32_t offset[kTextCount];
        std::uint16_t size[kTextCount];
    };
    struct Arena;

    // Rows in fixed blocks: appending never moves or copies stored rows, and
    // the table never holds two copies while it grows.
    class RowBlocks {
    public:
        static constexpr std::size_t kBlockRows = 4096;
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        const Stored& operator[](std::size_t i) const {
            return blocks_[i / kBlockRows][i % kBlockRows];
        }
        void push_back(const Stored& s);
        void clear() {
            blocks_.clear();
            count_ = 0;
        }
        std::size_t bytes() const { return blocks_.size() * kBlockRows * sizeof(Stored); }

    private:
        std::vector<std::unique_ptr<Stored[]>> blocks_;
        std::size_t count_ = 0;
    };

    std::uint32_t Store(std::string_view text);

    RowBlocks rows_;
    std::unique_ptr<Arena> arena_;
    std::int32_t nextId_ = 1;
};

// Lexical comparison of two code page 949 texts, ASCII letters without regard
// to case; the second byte of a double-byte character is compared as is.
int CompareTextNoCase(std::string_view a, std::string_view b);

} // namespace pelorin
