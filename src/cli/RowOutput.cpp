#include "cli/RowOutput.h"

#include "core/common/Cp949.h"
#include "core/common/TplItemInfo.h"

#include <cstdio>

namespace pelorin::cli {

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(ch);
            }
        }
    }
    return out + "\"";
}

std::string TsvField(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

std::string TsvHeader() {
    std::string out;
    for (std::size_t f = 0; f < kResultFieldCount; ++f)
        out += (f ? "\t" : "") + std::string(kResultFields[f].name);
    return out;
}

std::string FormatRowTsv(const ResultTable& t, ResultTable::Row row) {
    std::string out;
    for (std::size_t f = 0; f < kResultFieldCount; ++f) {
        if (f)
            out.push_back('\t');
        const auto field = static_cast<ResultField>(f);
        out += kResultFields[f].isText ? TsvField(Cp949ToUtf8(t.Text(row, field)))
                                       : std::to_string(t.Integer(row, field));
    }
    return out;
}

std::string JsonIdentifier(std::string_view text) {
    const auto digits = text.find_first_not_of('0');
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return "null";
    return digits == std::string_view::npos ? "0" : std::string(text.substr(digits));
}

std::string JsonPrice(std::string_view text) {
    const std::optional<std::int64_t> won = ParseListPrice(text);
    return won && *won > 0 ? std::to_string(*won) : "null";
}

std::string FormatRowJson(const ResultTable& t, ResultTable::Row row) {
    std::string out = "{";
    for (std::size_t f = 0; f < kResultFieldCount; ++f) {
        if (f)
            out.push_back(',');
        const auto field = static_cast<ResultField>(f);
        const std::string_view text = t.Text(row, field);
        out += JsonString(kResultFields[f].name) + ":";
        switch (field) {
        case ResultField::MarketID:
        case ResultField::LinkID:
            out += JsonIdentifier(text);
            break;
        case ResultField::CheatCount:
            out += std::to_string(ParseCheatCount(text));
            break;
        case ResultField::Price:
            out += JsonPrice(text) + ",\"PriceText\":" + JsonString(Cp949ToUtf8(text));
            break;
        default:
            out += kResultFields[f].isText ? JsonString(Cp949ToUtf8(text))
                                           : std::to_string(t.Integer(row, field));
        }
    }
    return out + "}";
}

std::string FormatCategoryTree(const search::CategoryTable& table, bool json) {
    std::string out;
    const auto line = [&](const search::CategoryRow& r, int depth) {
        const std::string name = Cp949ToUtf8(r.CategoryName);
        if (json)
            out += "{\"ParentID\":" + std::to_string(r.ParentID) +
                   ",\"CategoryID\":" + std::to_string(r.CategoryID) +
                   ",\"CategoryName\":" + JsonString(name) + "}\n";
        else
            out += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                   std::to_string(r.CategoryID) + "\t" + TsvField(name) + "\n";
    };
    for (const auto& top : table) {
        if (top.ParentID != 0)
            continue;
        line(top, 0);
        for (const auto& child : table)
            if (child.ParentID == top.CategoryID && child.ParentID != child.CategoryID)
                line(child, 1);
    }
    return out;
}

std::string TerminalText(std::string_view cp949) {
    std::string out = Cp949ToUtf8(cp949);
    for (char& c : out)
        if (c == '\r')
            c = '\n';
    return out;
}

std::string FailureLine(std::string_view cp949) {
    std::string text = Cp949ToUtf8(cp949);
    std::string code;
    if (const auto tid = text.rfind("[tID]"); tid != std::string::npos) {
        code = text.substr(tid + 5);
        text.erase(tid);
    }
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto end = std::min(text.find_first_of("\r\n", begin), text.size());
        std::string_view piece(text.data() + begin, end - begin);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
            piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        if (!piece.empty())
            out += (out.empty() ? "" : " ") + std::string(piece);
        begin = end + 1;
    }
    const auto digits = code.find_first_not_of(' ');
    if (digits != std::string::npos)
        out += " (error " + code.substr(digits) + ")";
    return out;
}

} // namespace pelorin::cli
