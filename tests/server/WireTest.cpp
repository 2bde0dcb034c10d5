// pelorind through the wire: the real program on loopback, every core
// request with its main path and its errors.
#include "WireHelpers.h"
#include "support/PelorindFixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace pelorind {
namespace {

using pelorin::K;
using pelorin::test::WireClient;
using pelorin::test::WireReply;
using namespace wiretest;

// SetUp connects one client for each test; a failed ASSERT there stops the test before its body
// runs.
class PelorindWire : public pelorin::test::PelorindFixture {
protected:
    void SetUp() override { ASSERT_TRUE(client.Connect(Server().host, Server().tcpPort)); }

    // Frames are read until a body in kSearchEnds: "_PLEND_" closes a run, and "DENYKEYWORD"
    // arrives alone with no end frame.
    std::vector<WireReply> Search(const std::vector<std::string>& fields) {
        EXPECT_TRUE(client.SendRequest("SN00", fields));
        return client.ReceiveUntil(kSearchEnds);
    }

    // Every row of a run, checking the frames on the way.
    std::vector<std::vector<std::string>> SearchRows(const std::vector<std::string>& fields) {
        // Checks that the run ends with "_PLEND_", skips "_PLNONE_" frames, and requires at most
        // 100 rows per page and 15 fields per row.
        const auto frames = Search(fields);
        EXPECT_FALSE(frames.empty());
        std::vector<std::vector<std::string>> rows;
        if (frames.empty()) {
            return rows;
        }
        EXPECT_EQ(frames.back().body, "_PLEND_");
        // The bound i + 1 < size leaves out the end frame.
        for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
            if (frames[i].body == "_PLNONE_") {
                continue;
            }
            const auto page = Rows(frames[i].body);
            EXPECT_LE(page.size(), 100u);
            for (const auto& row : page) {
                EXPECT_EQ(row.size(), 15u);
                rows.push_back(row);
            }
        }
        return rows;
    }

    WireClient client;
};

TEST_F(PelorindWire, SearchStreamsPagesNewestFirstThenEnds) {
    const auto frames = Search(SearchFields("판매"));
    // More than 100 rows in total forces at least two pages, so three frames counting the end.
    ASSERT_GE(frames.size(), 3u); // at least two pages and the end
    EXPECT_EQ(frames.back().body, "_PLEND_");
    EXPECT_EQ(frames.front().code, "SN00");
    // Starting above any id, each id must be strictly below the one before it across all pages.
    long long previous = 1LL << 62;
    std::size_t total = 0;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        for (const auto& row : Rows(frames[i].body)) {
            ASSERT_EQ(row.size(), 15u);
            const long long id = std::stoll(row[0]);
            EXPECT_LT(id, previous) << "rows must come newest first";
            previous = id;
            EXPECT_NE(row[3].find(K("판매")), std::string::npos);
            // 19 bytes is the length of "1970-01-01 09:00:00", the date and time form.
            EXPECT_EQ(row[13].size(), 19u); // date and time
            ++total;
        }
    }
    EXPECT_GT(total, 100u);
    EXPECT_LE(total, 2000u);
}

TEST_F(PelorindWire, TwoSyllableKeywordsAndConditionsApply) {
    // Field 8 is the lowest price (20000), 10 marks price stated and 12 the dealing kind; the
    // price column is reduced to digits, so "1,234,567" gives 1234567.
    const auto rows = SearchRows(SearchFields("의자", {{8, "20000"}, {10, "1"}, {12, "1"}}));
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_NE(row[3].find(K("의자")), std::string::npos);
        std::string digits;
        std::copy_if(row[5].begin(), row[5].end(), std::back_inserter(digits),
                     [](char c) { return c >= '0' && c <= '9'; });
        EXPECT_GE(std::stoll(digits), 20000);
    }
}

TEST_F(PelorindWire, NothingFoundSendsAnEmptyPageThenTheEnd) {
    const auto frames = Search(SearchFields("존재하지않는물건"));
    // With no hit, one "_PLNONE_" page comes before the end.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].body, "_PLNONE_");
    EXPECT_EQ(frames[1].body, "_PLEND_");
}

TEST_F(PelorindWire, DeniedKeywordIsRefusedAlone) {
    // A denied keyword gets a single "DENYKEYWORD" frame and no "_PLEND_".
    const auto frames = Search(SearchFields("마약 팝니다"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].body, "DENYKEYWORD");
    // The connection serves the next request.
    EXPECT_FALSE(SearchRows(SearchFields("판매")).empty());
}

TEST_F(PelorindWire, SpecialKeywordsServeDonationsAndFraudReports) {
    // Field 0 set to 3 with the donation keyword returns rows with column 7 at "1"; set to 4 with
    // the fraud keyword, every row has a number in column 11 and a positive count in column 12.
    const auto donations = SearchRows(SearchFields("기부물품", {{0, "3"}}));
    ASSERT_FALSE(donations.empty());
    for (const auto& row : donations) {
        EXPECT_EQ(row[7], "1");
    }
    const auto cheats = SearchRows(SearchFields("더치트", {{0, "4"}}));
    ASSERT_FALSE(cheats.empty());
    for (const auto& row : cheats) {
        EXPECT_FALSE(row[11].empty());
        EXPECT_GT(std::stoi(row[12]), 0);
    }
}

TEST_F(PelorindWire, MalformedSearchGetsAnErrorAndTheConnectionGoesOn) {
    const std::vector<std::vector<std::string>> bad = {
        {"0", "0"},                         // fields missing
        SearchFields("판매", {{9, "abc"}}), // price not a number
        SearchFields("판매", {{6, "77"}}),  // no such category
        SearchFields("의"),                 // keyword too short
    };
    for (const auto& fields : bad) {
        // Each malformed search gets exactly one error frame; substr(5) skips the "ERROR" prefix,
        // and these texts classify as -1, apart from maintenance and protocol codes.
        const auto frames = Search(fields);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_TRUE(pelorin::net::IsErrorBody(frames[0].body)) << frames[0].body;
        EXPECT_EQ(pelorin::net::ClassifyErrorText(frames[0].body.substr(5)), -1);
    }
    EXPECT_FALSE(SearchRows(SearchFields("판매")).empty());
}

TEST_F(PelorindWire, CategoriesComeAsParentIdName) {
    ASSERT_TRUE(client.SendRequest("CT00", {"5.1"}));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    // Each record is parent, id and name; the first two records are fixed.
    const auto records = pelorin::net::SplitFields(reply->body, pelorin::net::RECORD_SEP);
    ASSERT_GT(records.size(), 10u);
    EXPECT_EQ(records[0], "0\x01"
                          "1\x01" +
                              K("전체"));
    EXPECT_EQ(records[1], "1\x01"
                          "100\x01" +
                              K("전체"));
    std::vector<std::string> tops;
    // Only top-level ids are kept, so every child's parent must be a top-level category sent
    // earlier in the reply.
    for (const auto& record : records) {
        const auto f = pelorin::net::SplitFields(record, pelorin::net::FIELD_SEP);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_FALSE(f[2].empty());
        if (f[0] == "0") {
            tops.push_back(f[1]);
        } else {
            EXPECT_NE(std::find(tops.begin(), tops.end(), f[0]), tops.end())
                << "a child before its parent";
        }
    }
}

TEST_F(PelorindWire, ClientReportIsNeverAnswered) {
    // CL06 gets no reply, so the next frame received answers the CT00.
    ASSERT_TRUE(client.SendRequest("CL06", {"5.1"}));
    ASSERT_TRUE(client.SendRequest("CT00", {"5.1"}));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, "CT00");
}

TEST_F(PelorindWire, MaintenanceAnswersWithItsErrorTexts) {
    struct Case {
        const char* mode;
        int code;
    } cases[] = {{"daily", -99}, {"other", -98}};
    // Daily maintenance answers -99 and other maintenance -98, both for SN00 and for CT00.
    for (const auto& c : cases) {
        ASSERT_TRUE(Server().SetMaintenance(c.mode));
        for (const char* code : {"SN00", "CT00"}) {
            ASSERT_TRUE(client.SendRequest(code, SearchFields("판매")));
            const auto reply = client.Receive();
            ASSERT_TRUE(reply);
            ASSERT_TRUE(pelorin::net::IsErrorBody(reply->body));
            EXPECT_EQ(pelorin::net::ClassifyErrorText(reply->body.substr(5)), c.code) << c.mode;
        }
    }
    // Switched off, searches give rows again.
    ASSERT_TRUE(Server().SetMaintenance("off"));
    EXPECT_FALSE(SearchRows(SearchFields("판매")).empty());
}

TEST_F(PelorindWire, OutdatedVersionGetsInvalidProtocol) {
    // WireClient sends the version passed here; one below the minimum gets ERRORINVALID_PROTOCOL,
    // classified as -4.
    WireClient old("0.9.0.1");
    ASSERT_TRUE(old.Connect(Server().host, Server().tcpPort));
    ASSERT_TRUE(old.SendRequest("CT00", {"5.1"}));
    auto reply = old.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "ERRORINVALID_PROTOCOL");
    EXPECT_EQ(pelorin::net::ClassifyErrorText(reply->body.substr(5)), -4);

    // Raised at run time, the current client is refused too.
    ASSERT_TRUE(Server().SetMinimumVersion("9.0.0.0"));
    ASSERT_TRUE(client.SendRequest("CT00", {"5.1"}));
    reply = client.Receive();
    // The minimum is restored before checking the reply, so a failed check cannot leave it raised
    // for later tests.
    ASSERT_TRUE(Server().SetMinimumVersion("1.0.0.0"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "ERRORINVALID_PROTOCOL");
}

TEST_F(PelorindWire, FedListingIsFoundFirst) {
    // FeedListingsNow returns the listings it added; field 11 takes the first word of the fed
    // subject directly, as it is already encoded, while SearchFields would encode it again.
    const auto fed = Server().FeedListingsNow(1);
    ASSERT_EQ(fed.size(), 1u);
    const std::string firstWord = fed[0].subject.substr(0, fed[0].subject.find(' '));
    std::vector<std::string> fields = SearchFields("");
    fields[11] = firstWord;
    const auto rows = SearchRows(fields);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(std::stoll(rows.front()[0]), fed[0].id); // the newest listing comes first
    EXPECT_EQ(rows.front()[3], fed[0].subject);
}

TEST_F(PelorindWire, SearchedKeywordsAppearOnTheRecentKeywordPage) {
    SearchRows(SearchFields("캠핑의자"));
    Search(SearchFields("마약 팝니다")); // refused, so never shown
    // The log is written behind the reply: look until it shows (at most 10 s).
    std::optional<std::string> page;
    // 500 tries at 20 ms wait at most 10 seconds.
    for (int attempt = 0; attempt < 500; ++attempt) {
        page = Server().HttpGet("/pelorin/recentkeyword.php");
        ASSERT_TRUE(page);
        if (page->find("LINK://" + K("캠핑의자") + "/") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(page->find("LINK://" + K("캠핑의자") + "/"), std::string::npos);
    // The refused keyword's first word never reaches the page.
    EXPECT_EQ(page->find("LINK://" + K("마약")), std::string::npos);
}

TEST(PelorindPaging, PagesOfTheConfiguredSizeUpToTheResultLimit) {
    pelorin::test::PelorindProcess::Options options;
    options.listings = 2000;
    options.extraArgs = {"--page-size", "7", "--max-results", "30"};
    // With 2000 listings, page size 7 and a limit of 30 results, 30 = 4 × 7 + 2 gives pages of 7,
    // 7, 7, 7 and 2, then the end frame counted as 0.
    pelorin::test::PelorindProcess server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    WireClient client;
    ASSERT_TRUE(client.Connect(server.host, server.tcpPort));
    ASSERT_TRUE(client.SendRequest("SN00", SearchFields("판매")));
    const auto frames = client.ReceiveUntil(kSearchEnds);
    std::vector<std::size_t> sizes;
    for (const auto& frame : frames) {
        sizes.push_back(frame.body == "_PLEND_" ? 0 : Rows(frame.body).size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{7, 7, 7, 7, 2, 0}));

    // With hits, no empty page and no empty frame comes before the end.
    ASSERT_TRUE(client.SendRequest("SN00", SearchFields("기부물품", {{0, "3"}})));
    const auto donations = client.ReceiveUntil(kSearchEnds);
    ASSERT_FALSE(donations.empty());
    EXPECT_EQ(donations.back().body, "_PLEND_");
    for (std::size_t i = 0; i + 1 < donations.size(); ++i) {
        EXPECT_NE(donations[i].body, "_PLNONE_");
        EXPECT_FALSE(donations[i].body.empty());
    }
}

TEST(PelorindFeeder, RateSetAtRunTimeAddsListings) {
    pelorin::test::PelorindProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The count is read after "listings " (9 characters) in /admin/status; -1 marks a failed
    // request.
    auto listings = [&] {
        const auto status = server.HttpGet("/admin/status");
        return status ? std::stoll(status->substr(status->find("listings ") + 9)) : -1;
    };
    const long long before = listings();
    // 60000 a minute is 1000 a second; the loop waits up to 10 seconds for 20 new listings.
    ASSERT_TRUE(server.SetFeedRate(60000)); // a thousand a second
    long long after = before;
    for (int attempt = 0; attempt < 500 && after < before + 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = listings();
    }
    // The rate is set back to 0 before asserting, so a failure does not leave the server feeding.
    ASSERT_TRUE(server.SetFeedRate(0));
    EXPECT_GE(after, before + 20);
}

} // namespace
} // namespace pelorind
