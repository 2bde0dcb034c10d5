// pelorind through the client's own link (TplSocket of src/core): what the
// client sees of a search, of the error replies and of the web host.
#include "WireHelpers.h"
#include "core/common/ResultTable.h"
#include "core/common/TplSearchInfo.h"
#include "core/net/TplSocket.h"
#include "core/search/Categories.h"
#include "core/search/DecodeResultRows.h"
#include "support/PelorindFixture.h"

#include <gtest/gtest.h>

namespace pelorind {
namespace {

using pelorin::K;
using pelorin::net::TplSocket;
using namespace wiretest;

// Each test gets a fresh TplSocket connected to the fixture's server in SetUp, and a test whose
// connection fails stops there.
class ClientLink : public pelorin::test::PelorindFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(socket.ConnectTo(Server().host, Server().tcpPort, 3000, 10000))
            << socket.ErrorText;
    }

    // The request is the code followed by the fields joined by \x01, with no separator after the
    // code; Request("CT00", {"a", "b"}) gives "CT00a\x01b".
    static std::string Request(const std::string& code, const std::vector<std::string>& fields) {
        std::string text = code;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            text += (i == 0 ? "" : "\x01") + fields[i];
        }
        return text;
    }

    TplSocket socket{"1.0.0.1506"};
};

TEST_F(ClientLink, SearchRunsToTheEndMarkerPageByPage) {
    ASSERT_TRUE(socket.SendRequest(Request("SN00", SearchFields("아이폰"))));
    std::string body;
    std::string code;
    int pages = 0;
    std::size_t rows = 0;
    // The loop ends on the end marker or on a failed receive, and the checks after it tell these
    // apart by ErrorCode and the last body.
    while (socket.ReceiveReply(body, code) && body != "_PLEND_") {
        ASSERT_NE(body, "DENYKEYWORD");
        // _PLNONE_ pages carry no rows and are not counted as pages.
        if (body != "_PLNONE_") {
            ++pages;
            rows += Rows(body).size();
        }
    }
    EXPECT_EQ(socket.ErrorCode, 0) << socket.ErrorText;
    EXPECT_EQ(body, "_PLEND_");
    EXPECT_GT(pages, 0);
    EXPECT_GT(rows, 0u);
}

TEST_F(ClientLink, ServerErrorsBecomeTheClientsCodes) {
    struct Case {
        const char* maintenance;
        const char* minimumVersion;
        int code;
    } cases[] = {
        {"daily", "1.0.0.0", -99},
        {"other", "1.0.0.0", -98},
        {"off", "2.0.0.0", -4},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Server().SetMaintenance(c.maintenance));
        ASSERT_TRUE(Server().SetMinimumVersion(c.minimumVersion));
        std::string body;
        std::string code;
        ASSERT_TRUE(socket.SendRequest("CT00" + std::string("5.1")));
        EXPECT_FALSE(socket.ReceiveReply(body, code));
        EXPECT_EQ(socket.ErrorCode, c.code) << c.maintenance;
    }
    // With both settings back to normal, the same socket must get an ordinary reply, which shows
    // the error replies left the connection usable.
    ASSERT_TRUE(Server().SetMaintenance("off"));
    ASSERT_TRUE(Server().SetMinimumVersion("1.0.0.0"));
    std::string body;
    std::string code;
    ASSERT_TRUE(socket.SendRequest("CT005.1"));
    EXPECT_TRUE(socket.ReceiveReply(body, code)) << socket.ErrorText;
}

TEST_F(ClientLink, ServerAddressFileOverHttpGet) {
    std::string text;
    ASSERT_TRUE(socket.HttpGet(Server().webHostUrl + "/plupdate/server.txt", text, 3000, 3000))
        << socket.ErrorText;
    // The address file served by the web host must hold only the server's host.
    EXPECT_EQ(text, Server().host);
}

// The client's own pieces against the server: the search record as the
// search bar fills it, every page through the client's row decoder, the
// category tree through the client's loader.
TEST_F(ClientLink, ClientRecordDecoderAndCategoryLoaderAgreeWithTheServer) {
    pelorin::search::CategoryTable categories;
    ASSERT_TRUE(pelorin::search::RequestCategories(socket, "5.1", categories))
        << socket.ErrorCode << " " << socket.ErrorText;
    // Asking with "0" gives the top level, and its first value then picks the children; both lists
    // must start with the 전체 entry.
    const auto tops = pelorin::search::FillCategoryCombo(categories, "0");
    ASSERT_FALSE(tops.items.empty());
    EXPECT_EQ(tops.items[0], K("전체"));
    const auto children = pelorin::search::FillCategoryCombo(categories, tops.values[0]);
    ASSERT_FALSE(children.items.empty());
    EXPECT_EQ(children.items[0], K("전체"));

    // Every field is set as text, the way the search bar fills the record, and the categories are
    // the first combo values just loaded.
    pelorin::TplSearchInfo info;
    info.SearchKind = "0";
    info.MemberKey = "0";
    info.AssignedOnly = "0";
    info.Category1ID = tops.values[0];
    info.Category2ID = children.values[0];
    info.PriceFrom = "0";
    info.PriceTo = "0";
    info.PriceStated = "0";
    info.Keyword = K("카메라");
    info.DealingKind = info.SellerKind = info.ItemKind = "3";
    info.SafeDealingKind = info.LoginKind = "3";
    info.MarketRank = "0";
    info.SearchTerm = "30";
    info.TheCheat = "1";
    info.Reserved23 = info.Reserved25 = "0";
    ASSERT_TRUE(socket.SendRequest("SN00" + pelorin::FormatSearchInfo(info)));

    pelorin::ResultTable table;
    std::string body;
    std::string code;
    while (socket.ReceiveReply(body, code) && body != "_PLEND_") {
        if (body == "_PLNONE_") {
            continue;
        }
        ++table.Marker;
        // Each page is decoded into the same table and must add exactly as many rows as the wire
        // helper counts in that body.
        const auto decoded = pelorin::search::DecodeResultRows(table, body);
        EXPECT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.added, Rows(body).size());
    }
    EXPECT_EQ(socket.ErrorCode, 0) << socket.ErrorText;
    ASSERT_GT(table.Count(), 0u);
    for (const auto row : table.AllRows()) {
        EXPECT_NE(table.Text(row, pelorin::ResultField::Subject).find(K("카메라")),
                  std::string_view::npos);
        // Every decoded registration date must be ten characters long.
        EXPECT_EQ(table.Text(row, pelorin::ResultField::RegDate).size(), 10u);
    }
}

} // namespace
} // namespace pelorind
