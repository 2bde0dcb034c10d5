/*
 * Tests the plain-text request and reply layer. BuildRequest puts an optional prefix and a pair of
 * 0x04 bytes before the code, then joins the fields with 0x01. SplitReply takes the first four
 * bytes as the code and the rest as the body. IsErrorBody checks for an ERROR prefix,
 * ClassifyErrorText maps server error texts to error codes in a fixed precedence, and SplitFields
 * cuts text on a single separator into a vector.
 */
#include "core/net/Protocol.h"

#include "core/common/Cp949.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace pelorin::net;
using pelorin::K;
using namespace std::string_literals;

TEST(Protocol, BuildRequestTable) {
    struct Case {
        const char* name;
        std::string prefix;
        std::string code;
        std::vector<std::string> fields;
        std::string expected;
    };
    // An empty prefix drops both the prefix and the 0x04 pair. A single empty field adds nothing,
    // so "FD00" with {""} equals the no-field form, whereas trailing empty fields after a
    // non-empty one keep their 0x01 separators.
    const std::vector<Case> cases = {
        {"no fields",
         "1.0.0.1506",
         "CT00",
         {},
         "1.0.0.1506\x04\x04"
         "CT00"},
        {"empty prefix leaves out prefix and pair", "", "CT00", {}, "CT00"},
        {"one field follows the code directly", "1.0", "LG06", {"a@b.c"}, "1.0\x04\x04LG06a@b.c"},
        {"fields joined by 0x01", "", "FF04", {"3", "x", "y"}, "FF043\x01x\x01y"},
        {"empty fields kept", "", "DM08", {"0", "", ""}, "DM080\x01\x01"},
        {"one empty field", "", "FD00", {""}, "FD00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildRequest(c.prefix, c.code, c.fields), c.expected) << c.name;
}

TEST(Protocol, SplitReplyTable) {
    struct Case {
        std::string plain, code, body;
    };
    // A reply shorter than four bytes becomes the whole code with an empty body. The body is kept
    // byte for byte, including separators and an ERROR prefix, so error detection is left to
    // IsErrorBody.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"SN", "SN", ""},
        {"SN00", "SN00", ""},
        {"SN00x", "SN00", "x"},
        {"CT00a\x01"
         "b\x02",
         "CT00",
         "a\x01"
         "b\x02"},
        {"LG00ERRORbad", "LG00", "ERRORbad"},
    };
    for (const auto& c : cases) {
        const Reply r = SplitReply(c.plain);
        EXPECT_EQ(r.code, c.code) << c.plain;
        EXPECT_EQ(r.body, c.body) << c.plain;
    }
}

TEST(Protocol, IsErrorBody) {
    // The match is a case-sensitive prefix test. Lower case, a leading space and a shorter "ERRO"
    // all fail.
    EXPECT_TRUE(IsErrorBody("ERROR"));
    EXPECT_TRUE(IsErrorBody("ERRORsomething"));
    EXPECT_FALSE(IsErrorBody("ERRO"));
    EXPECT_FALSE(IsErrorBody("error"));
    EXPECT_FALSE(IsErrorBody(" ERROR"));
    EXPECT_FALSE(IsErrorBody(""));
}

TEST(Protocol, ErrorTextRulesAndPrecedence) {
    const std::string fullText = K("전체 텍스트 작업 실행이 실패했습니다");
    const std::string timeLimit = K("시간 제한이 만료되었습니다");
    const std::string daily = K("시스템 점검시간0");
    const std::string other = K("시스템 점검시간1");
    struct Case {
        const char* name;
        std::string text;
        int code;
    };
    // Each phrase is found anywhere in the text, and the combined rows fix the precedence:
    // full-text failure, then time limit, then daily maintenance (digit 0), then other maintenance
    // (digit 1). The maintenance phrase counts only with its digit. INVALID_PROTOCOL must equal
    // the whole text, ignoring case. The last row passes the same phrase without K and expects
    // ERR_SERVER.
    const std::vector<Case> cases = {
        {"no rule", "something went wrong", ERR_SERVER},
        {"empty text", "", ERR_SERVER},
        {"full-text failure", fullText, ERR_FULLTEXT},
        {"full-text failure inside a longer text", K("SQL: ") + fullText + ".", ERR_FULLTEXT},
        {"time limit", K("쿼리 ") + timeLimit, ERR_TIMEOUT_TEXT},
        {"daily maintenance", K("지금은 ") + daily + K(" 입니다"), ERR_MAINTENANCE_DAILY},
        {"other maintenance", other, ERR_MAINTENANCE_OTHER},
        {"maintenance without its digit", K("시스템 점검시간"), ERR_SERVER},
        {"invalid protocol", "INVALID_PROTOCOL", ERR_INVALID_PROTOCOL},
        {"invalid protocol, lower case", "invalid_protocol", ERR_INVALID_PROTOCOL},
        {"invalid protocol, mixed case", "Invalid_Protocol", ERR_INVALID_PROTOCOL},
        {"invalid protocol must equal, not contain", "INVALID_PROTOCOL ", ERR_SERVER},
        {"invalid protocol with prefix", "xINVALID_PROTOCOL", ERR_SERVER},
        {"-2 before -3", timeLimit + fullText, ERR_FULLTEXT},
        {"-3 before -99", daily + timeLimit, ERR_TIMEOUT_TEXT},
        {"-99 before -98", other + daily, ERR_MAINTENANCE_DAILY},
        {"-2 before all", other + daily + timeLimit + fullText, ERR_FULLTEXT},
        {"UTF-8 bytes do not match wire texts", "시스템 점검시간0", ERR_SERVER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyErrorText(c.text), c.code) << c.name;
}

TEST(Protocol, SplitFieldsTable) {
    struct Case {
        const char* name;
        std::string text;
        char sep;
        std::vector<std::string> items;
    };
    // One trailing separator is dropped, so "a\x01b\x01" gives two items, but "a\x01\x01" keeps
    // one empty last item. A leading separator yields an empty first item, empty text yields no
    // items, and only the chosen separator splits.
    const std::vector<Case> cases = {
        {"empty text", "", FIELD_SEP, {}},
        {"single item", "x", FIELD_SEP, {"x"}},
        {"two items",
         "a\x01"
         "b",
         FIELD_SEP,
         {"a", "b"}},
        {"trailing separator",
         "a\x01"
         "b\x01",
         FIELD_SEP,
         {"a", "b"}},
        {"empty last item", "a\x01\x01", FIELD_SEP, {"a", ""}},
        {"one separator", "\x01", FIELD_SEP, {""}},
        {"two separators", "\x01\x01", FIELD_SEP, {"", ""}},
        {"leading separator",
         "\x01"
         "a",
         FIELD_SEP,
         {"", "a"}},
        {"records", "r1f1\x01r1f2\x02r2f1\x02", RECORD_SEP, {"r1f1\x01r1f2", "r2f1"}},
        {"other separator ignored",
         "a\x02"
         "b",
         FIELD_SEP,
         {"a\x02"
          "b"}},
        {"code page 949 text", K("가나\x01다"), FIELD_SEP, {K("가나"), K("다")}},
    };
    for (const auto& c : cases) {
        // The output vector starts with "stale", so the test shows that SplitFields replaces its
        // contents rather than appending. The returning overload must give the same items.
        std::vector<std::string> out = {"stale"};
        SplitFields(c.text, c.sep, out);
        EXPECT_EQ(out, c.items) << c.name;
        EXPECT_EQ(SplitFields(c.text, c.sep), c.items) << c.name;
    }
}

} // namespace
