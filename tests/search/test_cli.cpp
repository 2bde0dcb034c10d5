// pelorin-cli's command line and its output lines.

#include "RowText.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/search/DecodeResultRows.h"

#include <gtest/gtest.h>
#include <sstream>

namespace pelorin::cli {
namespace {

// Splits on whitespace only, so a test line cannot hold an argument containing a space.
std::vector<std::string> Args(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string a; in >> a;)
        out.push_back(a);
    return out;
}

TEST(ParseCommandLine, MistakesAreReported) {
    struct Case {
        const char* line;
        const char* error; // part of the message; "" when the line is fine
    };
    const Case cases[] = {
        {"search 아이폰", ""},
        {"search", "needs a KEYWORD"},
        {"search a b", "unexpected argument 'b'"},
        {"find x", "unknown command"},
        {"search x --term 5", "--term takes 3|7|14|30"},
        {"search x --dealing 0", "--dealing takes 3|1|2"},
        {"search x --login 2", "--login takes 3|0|1"},
        {"search x --price-from 1234567890", "at most 9 digits"},
        {"search x --price-to 1,000원", "at most 9 digits"},
        {"search x --category1 abc", "category number"},
        {"search x --server localhost", "HOST:PORT"},
        {"search x --server localhost:70000", "HOST:PORT"},
        {"search x --price-from", "needs a value"},
        {"search x --bogus", "unknown option"},
        {"categories --json", ""},
        {"search x --server-port 0", "--server-port takes a port number"},
        {"search x --server-port 65536", "--server-port takes a port number"},
        {"search x --server-port 80x", "--server-port takes a port number"},
        {"search x --server-port", "needs a value"},
        {"search x --server :5", "HOST:PORT"},
        {"search --json x", ""},
        {"search --bogus x", "unknown option '--bogus'"},
        {"categories x", "unexpected argument 'x'"},
        {"categories --term 3", "unknown option '--term'"},
        {"search x --member", "--member needs a value"},
    };
    for (const Case& c : cases) {
        // The second argument is the web host taken from the environment; nullptr means none is
        // set.
        const ParsedCommandLine p = ParseCommandLine(Args(c.line), nullptr);
        // An empty expected text means the line must parse without error. Otherwise the message
        // only has to contain the expected part.
        if (*c.error == 0)
            EXPECT_EQ(p.error, "") << c.line;
        else
            EXPECT_NE(p.error.find(c.error), std::string::npos) << c.line << ": " << p.error;
    }
}

TEST(ParseCommandLine, ConditionsAndServer) {
    // --web-host on the command line takes precedence over the environment's value passed as the
    // second argument.
    const ParsedCommandLine p = ParseCommandLine(
        Args("search 노트북 --dealing 2 --login 0 --term 30 --cheat 0 --rank 3 --price-from 1,000 "
             "--price-stated --server 10.0.0.5:50147 --web-host http://h:1/ --json"),
        "http://env:2");
    ASSERT_EQ(p.error, "");
    const CliOptions& o = p.options;
    EXPECT_EQ(o.command, Command::Search);
    EXPECT_EQ(o.keyword, "노트북");
    // Values are turned into the combos' item indexes.
    EXPECT_EQ(o.detail, (search::DetailIndexes{2, 0, 0, 1, 0, 3, 3, 0}));
    // The price is kept as typed, commas included. By contrast, "1,000원" in the mistakes test
    // fails the digit check.
    EXPECT_EQ(o.priceFrom, "1,000");
    EXPECT_TRUE(o.priceStated && o.json);
    EXPECT_EQ(o.serverHost, "10.0.0.5");
    EXPECT_EQ(o.serverPort, 50147);
    // The trailing slash of --web-host is dropped.
    EXPECT_EQ(o.webHost, "http://h:1");

    // A repeated option: the last one counts.
    EXPECT_EQ(ParseCommandLine(Args("search x --term 3 --term 14"), nullptr).options.detail,
              (search::DetailIndexes{0, 0, 0, 0, 0, 0, 2, 1}));

    // --server-port keeps the address of server.txt and sets only the port.
    const CliOptions port =
        ParseCommandLine(Args("search 노트북 --server-port 50148"), nullptr).options;
    EXPECT_FALSE(port.serverHost);
    EXPECT_EQ(port.serverPort, 50148);

    // --help anywhere asks for the usage.
    for (const char* line :
         {"", "help", "--help", "-h", "search --help", "categories -h", "search x --json --help"})
        EXPECT_EQ(ParseCommandLine(Args(line), nullptr).options.command, Command::Help) << line;

    // Without --web-host, the environment's value is used, and kDefaultWebHost when there is none.
    EXPECT_EQ(ParseCommandLine(Args("categories"), "http://env:2").options.webHost, "http://env:2");
    EXPECT_EQ(ParseCommandLine(Args("categories"), nullptr).options.webHost, kDefaultWebHost);
}

TEST(RowOutput, EveryFieldInLayoutOrderAsUtf8) {
    ResultTable t;
    // Marker is the table's page number and comes out as PageNo.
    t.Marker = 3;
    pelorin::testing::WireRow w;
    // The subject holds quotes, a backslash and a tab to test escaping in both output formats.
    w.Subject = "\"따옴표\" \\ 탭\t끝";
    w.MarketID = "17";
    ASSERT_TRUE(search::DecodeResultRows(t, pelorin::testing::Page({w})).ok);
    // The first row gets ID 1. Price is the number parsed from the text, which also appears as
    // PriceText. RegDate is cut to the date, and padded fields are trimmed.
    EXPECT_EQ(FormatRowJson(t, 0),
              "{\"ID\":1,\"MarketID\":17,\"PageNo\":3,\"LinkID\":1001,"
              "\"MarketName\":\"중고나라\",\"Subject\":\"\\\"따옴표\\\" \\\\ 탭\\t끝\","
              "\"ItemURL\":\"http://market.example/view?id=1001\",\"Price\":350000,"
              "\"PriceText\":\"350,000원\",\"MarketRank\":1,\"IsDonationPage\":0,"
              "\"SafeDealingKind\":\"1\",\"LoginKind\":\"0\",\"PrePaidPhone\":\"0\","
              "\"CheatNumber\":\"01012345678\",\"CheatCount\":5,\"RegDate\":\"2026-12-01\","
              "\"ItemKind\":1}");
    const std::string tsv = FormatRowTsv(t, 0);
    // Seventeen fields give sixteen tabs, so the tab inside the subject must have become a space,
    // as the find below confirms.
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\t'), 16);
    EXPECT_NE(tsv.find("\"따옴표\" \\ 탭 끝"), std::string::npos) << tsv;
    EXPECT_EQ(TsvHeader().substr(0, 17), "ID\tMarketID\tPageN");
}

// One type per key whatever the row holds.
TEST(RowOutput, JsonValuesKeepOneTypePerKey) {
    struct Case {
        const char* field; // the wire row's field changed
        const char* sent;
        const char* json; // the key and value expected in the object
    };
    const Case cases[] = {
        {"Price", "1,200원", "\"Price\":1200,\"PriceText\":\"1,200원\""},
        {"Price", "본문 참조", "\"Price\":null,\"PriceText\":\"본문 참조\""},
        {"Price", "0원", "\"Price\":null,\"PriceText\":\"본문 참조\""},
        {"Price", "가격협의", "\"Price\":null,\"PriceText\":\"가격협의\""},
        {"MarketID", "0042", "\"MarketID\":42,"},
        {"MarketID", "M01", "\"MarketID\":null,"},
        {"LinkID", "0", "\"LinkID\":0,"},
        {"LinkID", "-3", "\"LinkID\":null,"},
        {"CheatCount", " ", "\"CheatCount\":0,"},
        {"CheatCount", "201", "\"CheatCount\":201,"},
        {"CheatCount", "x", "\"CheatCount\":0,"},
    };
    // Prices become a number only when the text holds a positive amount, and "0원" is shown as 본문
    // 참조 with a null Price. Ids that are not plain digits give null, while a CheatCount that is
    // blank or not a number gives 0.
    for (const Case& c : cases) {
        pelorin::testing::WireRow w;
        (std::string(c.field) == "Price"      ? w.Price
         : std::string(c.field) == "MarketID" ? w.MarketID
         : std::string(c.field) == "LinkID"   ? w.LinkID
                                              : w.CheatCount) = c.sent;
        ResultTable t;
        ASSERT_TRUE(search::DecodeResultRows(t, pelorin::testing::Page({w})).ok) << c.sent;
        const std::string json = FormatRowJson(t, 0);
        EXPECT_NE(json.find(c.json), std::string::npos) << c.field << " " << c.sent << ": " << json;
    }

    // RegDate: the window's tables keep the date; a table asked to keep
    // more shows the date and time as sent.
    pelorin::testing::WireRow w;
    ResultTable dateOnly, asSent;
    // Raising RegDateBytes to the field's maximum keeps the time part that the default table cuts
    // off.
    asSent.RegDateBytes = kResultFields[std::size_t(ResultField::RegDate)].maxBytes;
    ASSERT_TRUE(search::DecodeResultRows(dateOnly, pelorin::testing::Page({w})).ok);
    ASSERT_TRUE(search::DecodeResultRows(asSent, pelorin::testing::Page({w})).ok);
    EXPECT_NE(FormatRowJson(dateOnly, 0).find("\"RegDate\":\"2026-12-01\""), std::string::npos);
    EXPECT_NE(FormatRowJson(asSent, 0).find("\"RegDate\":\"2026-12-01 10:20:30\""),
              std::string::npos);
    // The tab-separated line is unchanged: texts as stored.
    EXPECT_NE(FormatRowTsv(dateOnly, 0).find("\t350,000원\t"), std::string::npos);
}

TEST(RowOutput, JsonTextsAndNumbersAreValidJson) {
    struct Case {
        std::string_view in;
        const char* string;     // JsonString
        const char* identifier; // JsonIdentifier
    };
    const Case cases[] = {
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "null"},
        {std::string_view("\t\n\x01\x1f", 4), "\"\\t\\n\\u0001\\u001f\"", "null"},
        {"\xff\xfe", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "null"}, // not UTF-8: replaced
        {"007", "\"007\"", "7"},
        {"18446744073709551615", "\"18446744073709551615\"", "18446744073709551615"},
        {"18446744073709551616", "\"18446744073709551616\"", "null"}, // does not fit
        {"", "\"\"", "null"},
    };
    // JsonString escapes quotes, backslashes and control characters, and replaces each invalid
    // UTF-8 byte with U+FFFD. JsonIdentifier gives the number without leading zeros, or null for
    // empty text, non-digits, or a value above the unsigned 64-bit maximum 18446744073709551615.
    for (const Case& c : cases) {
        EXPECT_EQ(JsonString(c.in), c.string) << c.in;
        EXPECT_EQ(JsonIdentifier(c.in), c.identifier) << c.in;
    }
}

TEST(RowOutput, FailuresAreOnePlainLine) {
    struct Case {
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {"펠로리 서버에 접속할 수 없습니다.\r\r잠시 후 다시 이용해 주시기 바랍니다.\r\r"
         "불편을 끼쳐드려 죄송합니다.\r\r[tID] 10061",
         "펠로리 서버에 접속할 수 없습니다. 잠시 후 다시 이용해 주시기 바랍니다. 불편을 "
         "끼쳐드려 죄송합니다. (error 10061)"},
        {"데이터 처리가 지연되고 있습니다.\r\r[tID] -121",
         "데이터 처리가 지연되고 있습니다. (error -121)"},
        {"한 줄", "한 줄"},
        {"  앞\r\n뒤  \n", "앞 뒤"},
        {"", ""},
    };
    // Runs of carriage returns and line breaks become single spaces and outer spaces are trimmed.
    // A trailing [tID] code becomes "(error code)", as in 10061 giving "(error 10061)".
    for (const Case& c : cases)
        EXPECT_EQ(FailureLine(K(c.message)), c.line);
}

TEST(ExitStatus, CategoriesByErrorCode) {
    struct Case {
        int code;
        int status;
    };
    const Case cases[] = {
        {0, EXIT_CATEGORIES_FAILED},    {10061, EXIT_CONNECTION_FAILED},
        {-111, EXIT_CONNECTION_FAILED}, {-121, EXIT_CONNECTION_FAILED},
        {-98, EXIT_MAINTENANCE},        {-99, EXIT_MAINTENANCE},
    };
    // 0 maps to the plain categories failure, 10061, -111 and -121 to a connection failure, and
    // -98 and -99 to maintenance.
    for (const Case& c : cases)
        EXPECT_EQ(CategoriesExitStatus(c.code), c.status) << c.code;
}

TEST(RowOutput, CategoryTreeAndMessages) {
    const search::CategoryTable table = {
        {0, 1, K("디지털")}, {1, 11, K("휴대폰")}, {0, 2, K("의류")}, {2, 21, K("상의")}};
    // Categories with parent 0 are printed flush left and their children indented by two spaces,
    // each line being id, tab, name. With JSON, each category is one object per line.
    EXPECT_EQ(FormatCategoryTree(table, false), "1\t디지털\n  11\t휴대폰\n2\t의류\n  21\t상의\n");
    EXPECT_EQ(FormatCategoryTree({{0, 1, K("a\"b")}}, true),
              "{\"ParentID\":0,\"CategoryID\":1,\"CategoryName\":\"a\\\"b\"}\n");
    // Each carriage return becomes a line break for the terminal.
    EXPECT_EQ(TerminalText(K("첫줄\r\r둘째")), "첫줄\n\n둘째");
}

} // namespace
} // namespace pelorin::cli
