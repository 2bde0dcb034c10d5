/*
 * Builds plain request text and takes reply text apart. BuildRequest joins prefix, code and
 * fields; SplitReply cuts the 4-byte reply code from the body; an "ERROR" body's remaining text is
 * turned into an error code by matching the server's code page 949 messages. SplitFields cuts
 * lists at one separator byte.
 */
#include "core/net/Protocol.h"

#include "core/common/Cp949.h"

namespace pelorin::net {

std::string BuildRequest(std::string_view versionPrefix, std::string_view code,
                         const std::vector<std::string>& fields) {
    // Only an upper bound for reserve: it counts one separator byte per field and counts
    // PREFIX_SEP even when the prefix is empty and it is not appended.
    std::size_t size = versionPrefix.size() + PREFIX_SEP.size() + code.size() + fields.size();
    for (const auto& f : fields)
        size += f.size();
    std::string out;
    out.reserve(size);
    if (!versionPrefix.empty()) {
        out.append(versionPrefix);
        out.append(PREFIX_SEP);
    }
    out.append(code);
    // No separator goes between the code and the first field. For example, prefix "V1", code
    // "0101" and fields {"a","b"} give V1, 0x04 0x04, 0101a, 0x01, b.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.push_back(FIELD_SEP);
        out.append(fields[i]);
    }
    return out;
}

Reply SplitReply(std::string_view plain) {
    Reply r;
    // substr clamps to the text, so "01" gives code "01" and no body, and "0101ERRORx" gives code
    // "0101" and body "ERRORx".
    r.code = std::string(plain.substr(0, 4));
    if (plain.size() > 4)
        r.body = std::string(plain.substr(4));
    return r;
}

bool IsErrorBody(std::string_view body) {
    return body.substr(0, 5) == "ERROR";
}

namespace {

// The server's error texts, as the wire carries them (code page 949).
struct ErrorTexts {
    std::string fullText = Utf8ToCp949("전체 텍스트 작업 실행이 실패했습니다");
    std::string timeLimit = Utf8ToCp949("시간 제한이 만료되었습니다");
    std::string dailyMaintenance = Utf8ToCp949("시스템 점검시간0");
    std::string otherMaintenance = Utf8ToCp949("시스템 점검시간1");
};

// A function-local static, so the texts are converted once, on the first call.
const ErrorTexts& Texts() {
    static const ErrorTexts texts;
    return texts;
}

} // namespace

int ClassifyErrorText(std::string_view errorText) {
    // The checks run in a fixed order and the first substring match wins. INVALID_PROTOCOL alone
    // must match the whole text, compared after Cp949Upper.
    const ErrorTexts& t = Texts();
    if (errorText.find(t.fullText) != std::string_view::npos)
        return ERR_FULLTEXT;
    if (errorText.find(t.timeLimit) != std::string_view::npos)
        return ERR_TIMEOUT_TEXT;
    if (errorText.find(t.dailyMaintenance) != std::string_view::npos)
        return ERR_MAINTENANCE_DAILY;
    if (errorText.find(t.otherMaintenance) != std::string_view::npos)
        return ERR_MAINTENANCE_OTHER;
    if (Cp949Upper(errorText) == "INVALID_PROTOCOL")
        return ERR_INVALID_PROTOCOL;
    return ERR_SERVER;
}

void SplitFields(std::string_view text, char separator, std::vector<std::string>& out) {
    out.clear();
    if (text.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        // Empty items before or between separators are kept, but a final separator adds none. For
        // example, "a", 0x01, 0x01, "b", 0x01 gives "a", "", "b".
        const std::size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            // No trailing separator: the rest is the last item.
            if (start < text.size())
                out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
        if (start == text.size())
            break;
    }
}

std::vector<std::string> SplitFields(std::string_view text, char separator) {
    std::vector<std::string> out;
    SplitFields(text, separator, out);
    return out;
}

} // namespace pelorin::net
