/*
 * Turns SN00 result pages into ResultRowValues appended to a ResultTable. DecodeResultRows makes
 * one pass over a page, with SeparatorScanner finding field and record separators sixteen bytes at
 * a time. It collects up to 15 field views per row and hands them through ParseFields to
 * ResultRowFromFields, which converts and checks them; ParseResultRow does the same for a single
 * row with ForEachPiece. The values view the input text rather than copying it. A page stops at
 * its first bad row, and the rows before it stay appended.
 */
#include "core/search/DecodeResultRows.h"

#include "core/common/Cp949.h"
#include "core/common/Text.h"
#include "core/common/TplItemInfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelorin::search {

namespace {

constexpr char kFieldSep = '\x01';
constexpr char kRecordSep = '\x02';

// An empty integer field is stored as null, which reads as 0.
bool ToInt(std::string_view s, int lo, int hi, int& out) {
    if (s.empty()) {
        out = 0;
        return true;
    }
    if (s.front() == '+')
        s.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Visits the pieces of text cut at sep with the splitter's rules: a missing
// trailing separator is implied, so "a" + sep and "a" give the same pieces.
template <typename Fn> void ForEachPiece(std::string_view text, char sep, Fn fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!fn(text.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

// Fewer than 15 fields is an error. More are accepted: n counts them, but f holds only the first
// 15.
std::optional<ResultRowValues> ParseFields(const ResultRowFields& f, std::size_t n, int pageNo,
                                           std::size_t regDateBytes, std::string& error) {
    if (n < kResultRowFieldCount) {
        error = "row has " + std::to_string(n) + " fields, 15 expected";
        return std::nullopt;
    }
    return ResultRowFromFields(f, pageNo, regDateBytes, error);
}

} // namespace

std::optional<ResultRowValues> ResultRowFromFields(const ResultRowFields& f, int pageNo,
                                                   std::size_t regDateBytes, std::string& error) {
    ResultRowValues v;
    v.PageNo = pageNo;
    v.LinkID = f[0];
    v.MarketID = f[1];
    v.MarketName = f[2];
    v.Subject = f[3];
    v.ItemURL = f[4];
    // Static, so the zero-price text is built once; a price equal to it is replaced by
    // PriceInTextMarker's text.
    static const std::string zeroWon = K("0원");
    v.Price = f[5] == zeroWon ? std::string_view(PriceInTextMarker()) : f[5];
    // MarketRank and IsDonationPage must fit int16, while ItemKind takes the full int range.
    constexpr int kSmallMin = std::numeric_limits<std::int16_t>::min();
    constexpr int kSmallMax = std::numeric_limits<std::int16_t>::max();
    if (!ToInt(f[6], kSmallMin, kSmallMax, v.MarketRank)) {
        error = "MarketRank is not a number";
        return std::nullopt;
    }
    if (!ToInt(f[7], kSmallMin, kSmallMax, v.IsDonationPage)) {
        error = "IsDonationPage is not a number";
        return std::nullopt;
    }
    v.SafeDealingKind = f[8];
    v.LoginKind = f[9];
    v.PrePaidPhone = Trim(f[10]);
    v.CheatNumber = Trim(f[11]);
    v.CheatCount = Trim(f[12]);
    v.RegDate = Cp949Truncate(f[13], regDateBytes);
    if (!ToInt(f[14], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
               v.ItemKind)) {
        error = "ItemKind is not a number";
        return std::nullopt;
    }
    return v;
}

std::optional<ResultRowValues> ParseResultRow(std::string_view row, int pageNo,
                                              std::string& error) {
    ResultRowFields f{};
    std::size_t n = 0;
    // The callback stops the scan once 15 pieces are stored, so n never exceeds 15 here and any
    // text after the fifteenth field is not looked at.
    ForEachPiece(row, kFieldSep, [&](std::string_view piece) {
        if (n < f.size())
            f[n] = piece;
        ++n;
        return n < f.size();
    });
    return ParseFields(f, n, pageNo, kRegDateDateBytes, error);
}

// Finds the separators (FIELD_SEP, RECORD_SEP) of a text in order, sixteen
// bytes at a time: each block is compared once and its hits are kept as a
// bit mask.
class SeparatorScanner {
public:
    SeparatorScanner(const char* begin, const char* end) : block_(begin), end_(end) { Load(); }

    // The next separator, or end when there is none.
    const char* Next() {
        while (mask_ == 0) {
            block_ += 16;
            if (block_ >= end_)
                return end_;
            Load();
        }
        // mask_ is nonzero here, so the count of trailing zeros is defined. It gives the lowest
        // hit, and mask_ & (mask_ - 1) clears it: mask 0b1010 yields block_+1 and then block_+3.
        const int bit = __builtin_ctz(mask_);
        mask_ &= mask_ - 1;
        return block_ + bit;
    }

private:
    void Load() {
#if defined(__SSE2__)
        // A full block is compared with two byte-equality masks; a tail shorter than 16 bytes, or
        // a build without SSE2, goes through the byte loop, so no read goes past end_.
        if (end_ - block_ >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_));
            mask_ = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kFieldSep)),
                                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kRecordSep)))));
            return;
        }
#endif
        mask_ = 0;
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(16, end_ - block_);
        for (std::ptrdiff_t i = 0; i < n; ++i)
            if (block_[i] == kFieldSep || block_[i] == kRecordSep)
                mask_ |= 1u << i;
    }

    const char* block_;
    const char* end_;
    unsigned mask_ = 0;
};

// One pass over the page: FIELD_SEP ends a field, RECORD_SEP a row; a
// missing trailing separator is implied at either level, as the splitter does.
DecodeResult DecodeResultRows(ResultTable& table, std::string_view body) {
    DecodeResult r;
    r.firstRow = static_cast<ResultTable::Row>(table.Count());
    const char* p = body.data();
    const char* const end = p + body.size();
    SeparatorScanner scanner(p, end);
    ResultRowFields f{};
    while (p != end) {
        std::size_t n = 0;
        const char* fieldStart = p;
        const char* q = scanner.Next();
        for (; q != end && *q == kFieldSep; q = scanner.Next()) {
            if (n < f.size())
                f[n] = std::string_view(fieldStart, static_cast<std::size_t>(q - fieldStart));
            ++n;
            fieldStart = q + 1;
        }
        // An empty last field is not counted: "a" FIELD_SEP "b" RECORD_SEP gives 2 fields, but "a"
        // FIELD_SEP RECORD_SEP gives 1.
        if (q > fieldStart) {
            if (n < f.size())
                f[n] = std::string_view(fieldStart, static_cast<std::size_t>(q - fieldStart));
            ++n;
        }
        auto values = ParseFields(f, n, table.Marker, table.RegDateBytes, r.error);
        if (!values) {
            r.ok = false;
            // badRow is 0-based within this page and equals the number of rows already appended.
            r.badRow = r.added;
            return r;
        }
        table.Append(*values);
        ++r.added;
        p = q == end ? end : q + 1;
    }
    return r;
}

} // namespace pelorin::search
