/*
 * Holds result rows in append order. Each row is a fixed Stored record kept in blocks of 4096, and
 * its texts are packed into 256 KiB arena chunks. Append gives the next ID, cuts each text to its
 * kResultFields limit with Cp949Truncate and records each text's arena offset and size. Text and
 * Integer read the fields back by row index. The sorts copy each row's sort texts into small
 * inline keys and reorder a caller's vector of indexes; the rows themselves never move.
 */
#include "core/common/ResultTable.h"

#include "core/common/Cp949.h"

#include <algorithm>
#include <cstring>

namespace pelorin {

// Entries follow the ResultField order; maxBytes is the cut Append applies, and the text entries
// in this order match kTextSlot and the texts array in Append.
const std::array<ResultFieldDef, kResultFieldCount> kResultFields = {{
    {"ID", false, 0},
    {"MarketID", true, 4},
    {"PageNo", false, 0},
    {"LinkID", true, 20},
    {"MarketName", true, 50},
    {"Subject", true, 100},
    {"ItemURL", true, 500},
    {"Price", true, 20},
    {"MarketRank", false, 0},
    {"IsDonationPage", false, 0},
    {"SafeDealingKind", true, 1},
    {"LoginKind", true, 1},
    {"PrePaidPhone", true, 1},
    {"CheatNumber", true, 12},
    {"CheatCount", true, 3},
    {"RegDate", true, 20},
    {"ItemKind", false, 0},
}};

namespace {

// Slot of each text field in a stored row; -1 for integer fields.
constexpr std::array<int, kResultFieldCount> kTextSlot = {-1, 0, -1, 1, 2, 3,  4,  5, -1,
                                                          -1, 6, 7,  8, 9, 10, 11, -1};

// Every text limit (at most 500) is far below a chunk, so any one text fits in a fresh chunk.
constexpr std::size_t kChunkBytes = 256 * 1024;

} // namespace

// Texts are packed into fixed chunks so that growing never copies what is
// already stored; a text never straddles two chunks.
struct ResultTable::Arena {
    std::vector<std::unique_ptr<char[]>> chunks;
    // Starting full makes the first Put allocate the first chunk, since none exists yet.
    std::size_t used = kChunkBytes; // bytes used in the last chunk

    // A text that does not fit in what is left starts a new chunk, and the tail of the old one
    // stays unused. The result is a global offset: with used 262140 and a 10-byte text, chunk 1
    // begins and Put returns 1 * 262144 + 0 = 262144.
    std::uint32_t Put(std::string_view text) {
        if (used + text.size() > kChunkBytes) {
            chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
            used = 0;
        }
        const std::size_t offset = (chunks.size() - 1) * kChunkBytes + used;
        std::memcpy(chunks.back().get() + used, text.data(), text.size());
        used += text.size();
        return static_cast<std::uint32_t>(offset);
    }
    // Inverts Put: 262144 / 262144 is chunk 1, 262144 % 262144 is position 0.
    const char* At(std::uint32_t offset) const {
        return chunks[offset / kChunkBytes].get() + offset % kChunkBytes;
    }
};

ResultTable::ResultTable() : arena_(std::make_unique<Arena>()) {
}
ResultTable::~ResultTable() = default;
ResultTable::ResultTable(ResultTable&&) noexcept = default;
ResultTable& ResultTable::operator=(ResultTable&&) noexcept = default;

// Dropping the arena frees every chunk; Marker and RegDateBytes keep their values.
void ResultTable::Clear() {
    rows_.clear();
    arena_ = std::make_unique<Arena>();
    nextId_ = 1;
}

void ResultTable::RowBlocks::push_back(const Stored& s) {
    // A new block is needed whenever the count is a multiple of kBlockRows, including the very
    // first row.
    if (count_ == blocks_.size() * kBlockRows)
        blocks_.push_back(std::make_unique_for_overwrite<Stored[]>(kBlockRows));
    blocks_.back()[count_ % kBlockRows] = s;
    ++count_;
}

std::uint32_t ResultTable::Store(std::string_view text) {
    // Empty texts take no arena space; Text checks the size before the offset, so this 0 is never
    // looked up.
    if (text.empty())
        return 0;
    return arena_->Put(text);
}

ResultTable::Row ResultTable::Append(const ResultRowValues& v) {
    Stored s{};
    s.id = nextId_++;
    s.pageNo = v.PageNo;
    s.itemKind = v.ItemKind;
    s.marketRank = static_cast<std::int16_t>(v.MarketRank);
    s.isDonationPage = static_cast<std::int16_t>(v.IsDonationPage);
    const std::array<std::string_view, kTextCount> texts = {
        v.MarketID,        v.LinkID,    v.MarketName,   v.Subject,     v.ItemURL,    v.Price,
        v.SafeDealingKind, v.LoginKind, v.PrePaidPhone, v.CheatNumber, v.CheatCount, v.RegDate};
    // field walks all 17 fields, and slot advances only on text fields; LinkID (field 3) is slot
    // 1. This works only because the texts array lists them in table order.
    for (std::size_t field = 0, slot = 0; field < kResultFieldCount; ++field) {
        if (kTextSlot[field] < 0)
            continue;
        // The limits are at most 500, so the cut size always fits the 16-bit size.
        const std::string_view cut = Cp949Truncate(texts[slot], kResultFields[field].maxBytes);
        s.offset[slot] = Store(cut);
        s.size[slot] = static_cast<std::uint16_t>(cut.size());
        ++slot;
    }
    rows_.push_back(s);
    // The Row index counts from 0 while IDs count from 1: the first row after Clear is Row 0 with
    // ID 1.
    return static_cast<Row>(rows_.size() - 1);
}

int ResultTable::Integer(Row r, ResultField f) const {
    const Stored& s = rows_[r];
    switch (f) {
    case ResultField::ID:
        return s.id;
    case ResultField::PageNo:
        return s.pageNo;
    case ResultField::MarketRank:
        return s.marketRank;
    case ResultField::IsDonationPage:
        return s.isDonationPage;
    case ResultField::ItemKind:
        return s.itemKind;
    // Text fields have no integer value and give 0.
    default:
        return 0;
    }
}

std::string_view ResultTable::Text(Row r, ResultField f) const {
    const int slot = kTextSlot[static_cast<std::size_t>(f)];
    if (slot < 0)
        return {};
    const Stored& s = rows_[r];
    const auto i = static_cast<std::size_t>(slot);
    if (s.size[i] == 0)
        return {};
    return {arena_->At(s.offset[i]), s.size[i]};
}

ResultRowValues ResultTable::Values(Row r) const {
    ResultRowValues v;
    v.MarketID = Text(r, ResultField::MarketID);
    v.LinkID = Text(r, ResultField::LinkID);
    v.MarketName = Text(r, ResultField::MarketName);
    v.Subject = Text(r, ResultField::Subject);
    v.ItemURL = Text(r, ResultField::ItemURL);
    v.Price = Text(r, ResultField::Price);
    v.SafeDealingKind = Text(r, ResultField::SafeDealingKind);
    v.LoginKind = Text(r, ResultField::LoginKind);
    v.PrePaidPhone = Text(r, ResultField::PrePaidPhone);
    v.CheatNumber = Text(r, ResultField::CheatNumber);
    v.CheatCount = Text(r, ResultField::CheatCount);
    v.RegDate = Text(r, ResultField::RegDate);
    v.PageNo = PageNo(r);
    v.MarketRank = Integer(r, ResultField::MarketRank);
    v.IsDonationPage = Integer(r, ResultField::IsDonationPage);
    v.ItemKind = Integer(r, ResultField::ItemKind);
    return v;
}

std::vector<ResultTable::Row> ResultTable::AllRows() const {
    std::vector<Row> out(rows_.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<Row>(i);
    return out;
}

// A linear scan, so the indexes come out in append order.
std::vector<ResultTable::Row> ResultTable::RowsWithPageNo(int pageNo) const {
    std::vector<Row> out;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].pageNo == pageNo)
            out.push_back(static_cast<Row>(i));
    return out;
}

namespace {

// A sort key with its texts inline, so that comparing two keys touches one
// small record instead of the arena.
template <std::size_t N> struct InlineText {
    char bytes[N];
    // An 8-bit size limits N to 255.
    std::uint8_t size;
    void Set(std::string_view s) {
        // Longer texts are compared by their first N bytes only; both keys use N = 20, the limit
        // of both fields.
        size = static_cast<std::uint8_t>(std::min(s.size(), N));
        if (size > 0) // an empty text has no bytes (and may have no address)
            std::memcpy(bytes, s.data(), size);
    }
    std::string_view View() const { return {bytes, size}; }
};

} // namespace

void ResultTable::SortRows(std::vector<Row>& rows, ResultSort sort) const {
    struct Key {
        InlineText<20> regDate; // the layout's limits for both fields
        InlineText<20> linkId;
        std::int32_t id;
        Row row;
    };
    std::vector<Key> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys[i].regDate.Set(Text(rows[i], ResultField::RegDate));
        keys[i].linkId.Set(Text(rows[i], ResultField::LinkID));
        keys[i].id = rows_[rows[i]].id;
        keys[i].row = rows[i];
    }
    // Newest RegDate first, compared byte by byte. Ties go to the larger LinkID by bytes, so "9"
    // comes before "17". stable_sort keeps the given order of full ties.
    if (sort == ResultSort::RegDateThenLinkIdDesc) {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            const int c = a.regDate.View().compare(b.regDate.View());
            return c != 0 ? c > 0 : a.linkId.View() > b.linkId.View();
        });
    } else {
        // Ties on RegDate put the higher ID, the later append, first.
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            const int c = a.regDate.View().compare(b.regDate.View());
            return c != 0 ? c > 0 : a.id > b.id;
        });
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows[i] = keys[i].row;
}

std::size_t ResultTable::MemoryBytes() const {
    // Counts whole allocated blocks and chunks, the unused tails included.
    return rows_.bytes() + arena_->chunks.size() * kChunkBytes;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    const std::size_t n = std::min(a.size(), b.size());
    // Only the comparison of a is tested in this flag; at that point ca equals cb, so both texts
    // agree.
    bool trail = false; // the byte before was a lead byte in both texts
    while (i < n) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (!trail) {
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<unsigned char>(ca + 32);
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<unsigned char>(cb + 32);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // A trail byte never starts a new pair, so after it the flag drops back to false. After
        // lead 0x81, a following 0x41 is compared as 'A' and not folded to 0x61.
        trail = !trail && ca >= 0x81 && ca <= 0xFE;
        ++i;
    }
    // With an equal common part the shorter text comes first: "ab" sorts before "abc".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace pelorin
