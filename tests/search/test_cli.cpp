// pelorin-cli's command line and its output lines.

#include "RowText.h"
#include "cli/CliOptions.h"
#include "cli/RowOutput.h"
#include "core/common/Cp949.h"
#include "core/search/DecodeResultRows.h"

#include <gtest/gtest.h>
#include <sstream>

namespace pelorin::cli {
namespace {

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
    };
    for (const Case& c : cases) {
        const ParsedCommandLine p = ParseCommandLine(Args(c.line), nullptr);
        if (*c.error == 0)
            EXPECT_EQ(p.error, "") << c.line;
        else
            EXPECT_NE(p.error.find(c.error), std::string::npos) << c.line << ": " << p.error;
    }
}

TEST(ParseCommandLine, ConditionsAndServer) {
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
    EXPECT_EQ(o.priceFrom, "1,000");
    EXPECT_TRUE(o.priceStated && o.json);
    EXPECT_EQ(o.serverHost, "10.0.0.5");
    EXPECT_EQ(o.serverPort, 50147);
    EXPECT_EQ(o.webHost, "http://h:1");

    EXPECT_EQ(ParseCommandLine(Args("categories"), "http://env:2").options.webHost, "http://env:2");
    EXPECT_EQ(ParseCommandLine(Args("categories"), nullptr).options.webHost, kDefaultWebHost);
}

TEST(RowOutput, EveryFieldInLayoutOrderAsUtf8) {
    ResultTable t;
    t.Marker = 3;
    pelorin::testing::WireRow w;
    w.Subject = "\"따옴표\" \\ 탭\t끝";
    ASSERT_TRUE(search::DecodeResultRows(t, pelorin::testing::Page({w})).ok);
    EXPECT_EQ(FormatRowJson(t, 0),
              "{\"ID\":1,\"MarketID\":\"M01\",\"PageNo\":3,\"LinkID\":\"1001\","
              "\"MarketName\":\"중고나라\",\"Subject\":\"\\\"따옴표\\\" \\\\ 탭\\t끝\","
              "\"ItemURL\":\"http://market.example/view?id=1001\",\"Price\":\"350,000원\","
              "\"MarketRank\":1,\"IsDonationPage\":0,\"SafeDealingKind\":\"1\",\"LoginKind\":\"0\","
              "\"PrePaidPhone\":\"0\",\"CheatNumber\":\"01012345678\",\"CheatCount\":\"5\","
              "\"RegDate\":\"2026-12-01\",\"ItemKind\":1}");
    const std::string tsv = FormatRowTsv(t, 0);
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\t'), 16);
    EXPECT_NE(tsv.find("\"따옴표\" \\ 탭 끝"), std::string::npos) << tsv;
    EXPECT_EQ(TsvHeader().substr(0, 17), "ID\tMarketID\tPageN");
}

TEST(RowOutput, CategoryTreeAndMessages) {
    const search::CategoryTable table = {
        {0, 1, K("디지털")}, {1, 11, K("휴대폰")}, {0, 2, K("의류")}, {2, 21, K("상의")}};
    EXPECT_EQ(FormatCategoryTree(table, false), "1\t디지털\n  11\t휴대폰\n2\t의류\n  21\t상의\n");
    EXPECT_EQ(FormatCategoryTree({{0, 1, K("a\"b")}}, true),
              "{\"ParentID\":0,\"CategoryID\":1,\"CategoryName\":\"a\\\"b\"}\n");
    EXPECT_EQ(TerminalText(K("첫줄\r\r둘째")), "첫줄\n\n둘째");
}

} // namespace
} // namespace pelorin::cli
