/*
 * Starts an in-process server for each parameterized test and talks to it as a client would. SetUp
 * swaps in memory-held settings and cheap password options, builds a ServerContext on a random
 * temporary folder and the backend's database, registers the handlers, starts TcpServer on a free
 * port and points the client's port lookup at it; TearDown undoes each of these. Ask, Tell and
 * Join go through TplSocket, while AskFrom builds the frame and cipher by hand so it can choose
 * its local address. Arrive writes a listing straight into the store and then publishes it as an
 * arrival.
 */
#include "MemberServer.h"

#include "cli/MemorySettings.h"
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "server/app/Handlers.h"
#include "server/member/MemberService.h"
#include "server/store/Database.h"
#include "server/store/ListingStore.h"
#include "server/world/Storage.h"
#include "support/PostgresCluster.h"

#include <asio.hpp>
#include <random>

namespace pelorind::testing {
namespace {

using pelorin::net::FIELD_SEP;
using pelorin::net::RECORD_SEP;

// Sent as the client version: TplSocket gets it at construction, and AskFrom puts it, with
// PREFIX_SEP, ahead of the request text.
constexpr const char* kVersion = "1.0.0.1506";

std::string RequestText(std::string_view code, const std::vector<std::string>& fields) {
    return pelorin::net::BuildRequest("", code, fields);
}

} // namespace

// Splits a reply body into records on RECORD_SEP and each record into fields on FIELD_SEP, giving
// rows of columns that tests index by position.
std::vector<std::vector<std::string>> Records(const std::string& body) {
    std::vector<std::vector<std::string>> records;
    for (const auto& record : pelorin::net::SplitFields(body, RECORD_SEP)) {
        records.push_back(pelorin::net::SplitFields(record, FIELD_SEP));
    }
    return records;
}

std::vector<Backend> AllBackends() {
    return {Backend::Sqlite, Backend::Postgres};
}

// Gives gtest a readable suffix for each parameter; any value other than Postgres is named Sqlite.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// An empty string leaves the server on SQLite in its data folder; Postgres gets a new database
// from the shared cluster, so no test sees another test's rows.
std::string DatabaseFor(Backend backend) {
    return backend == Backend::Postgres ? pelorin::test::PostgresCluster::Shared().NewDatabase()
                                        : std::string();
}

void MemberServerTest::SetUp() {
    // Kept in memory, so the client's port memory never reaches real settings.
    pelorin::SetSettingsBackend(std::make_shared<pelorin::cli::MemorySettings>());
    // The minimal password cost keeps hashing fast, and kFailureLimit sets how many failed logins
    // an address gets; both are set before the context is built.
    member::MemberOptions options;
    options.cost = member::PasswordCost::Minimal();
    options.sessions.maxFailures = kFailureLimit;
    member::MemberService::SetDefaultOptions(options);

    // Two random_device draws joined into the folder name keep concurrent runs from sharing a data
    // folder.
    std::random_device random;
    dataDir_ = std::filesystem::temp_directory_path() /
               ("pelorind-members-" + std::to_string(random()) + std::to_string(random()));
    ServerConfig config;
    config.dataDir = dataDir_;
    config.database = DatabaseFor(GetParam());
    // Port 0 lets the system pick a free port, which Port() reads back after Start.
    config.tcpPort = 0;
    config.httpPort = -1;
    config.listings = 200;
    config.markets = 12;
    config.handlerThreads = 2;
    config.ioThreads = 1;
    context_ = std::make_unique<ServerContext>(config);
    // A fatal assertion here ends SetUp early, but TearDown still runs, which is why it checks
    // server_ before stopping.
    ASSERT_TRUE(PrepareStorage(*context_));
    registry_ = std::make_unique<HandlerRegistry>();
    RegisterAllHandlers(*registry_, *context_);
    server_ = std::make_unique<TcpServer>(*context_, *registry_);
    server_->Start();
    port_ = server_->Port();
    // Every port the client asks for, such as the 3000 that Ask and Tell dial, is mapped to this
    // server's port.
    pelorin::net::SetServerPortMapForTesting([port = port_](int) { return port; });

    auto db = context_->Db();
    // Market ids come in ascending order, so marketIds_.front() is the lowest, which Arrive uses
    // when given marketId 0.
    auto markets = db->Prepare("SELECT market_id FROM markets ORDER BY market_id");
    while (markets.Step()) {
        marketIds_.push_back(static_cast<int>(markets.Int(0)));
    }
    ASSERT_GE(marketIds_.size(), 3u);
}

void MemberServerTest::TearDown() {
    // server_ is null when SetUp stopped before creating it.
    if (server_) {
        server_->Stop();
    }
    // Released in reverse order of creation: the server was built on the registry and the context,
    // and the registry was filled from the context.
    server_.reset();
    registry_.reset();
    context_.reset();
    // Restores the process-wide defaults changed in SetUp, so the next test starts from them.
    member::MemberService::SetDefaultOptions(std::nullopt);
    pelorin::net::SetServerPortMapForTesting({});
    pelorin::SetSettingsBackend(nullptr);
    std::error_code ignored;
    // A folder that cannot be removed is ignored, so cleanup never fails a test.
    std::filesystem::remove_all(dataDir_, ignored);
}

Answer MemberServerTest::Ask(std::string_view code, const std::vector<std::string>& fields) {
    pelorin::net::TplSocket socket(kVersion);
    Answer answer;
    std::string replyCode;
    // Port 3000 is redirected to port_ by the map set in SetUp; ok is true only if connecting,
    // sending and receiving all succeed, and the socket's ErrorCode and ErrorText are copied out
    // either way.
    answer.ok = socket.Connect("127.0.0.1", 3000, 10000) &&
                socket.SendRequest(RequestText(code, fields)) &&
                socket.ReceiveReply(answer.body, replyCode);
    answer.errorCode = socket.ErrorCode;
    answer.errorText = socket.ErrorText;
    return answer;
}

Answer MemberServerTest::AskFrom(const std::string& localAddress, std::string_view code,
                                 const std::vector<std::string>& fields) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.open(asio::ip::tcp::v4());
    // Binding port 0 on the given address makes the server see that address as the client's; this
    // path dials port_ directly, without the port map.
    socket.bind({asio::ip::make_address(localAddress), 0});
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)});
    // The version and PREFIX_SEP go ahead of the request text, and the whole is enciphered and
    // then framed.
    const std::string plain =
        std::string(kVersion) + std::string(pelorin::net::PREFIX_SEP) + RequestText(code, fields);
    asio::write(socket,
                asio::buffer(pelorin::net::EncodeFrame(pelorin::net::EncipherPayload(plain))));
    // The reply starts with a 4-byte header whose decoded length sizes the enciphered payload read
    // next; asio::read without an error_code throws if the connection ends early.
    std::string header(4, '\0');
    asio::read(socket, asio::buffer(header));
    std::string payload(static_cast<std::size_t>(pelorin::net::DecodeFrameLength(header)), '\0');
    asio::read(socket, asio::buffer(payload));
    const auto reply = pelorin::net::SplitReply(pelorin::net::DecipherPayload(payload));
    Answer answer;
    answer.body = reply.body;
    // Unlike Ask, ok reflects only whether the body is an error reply, since transport failures
    // throw instead.
    answer.ok = !pelorin::net::IsErrorBody(reply.body);
    if (!answer.ok) {
        // substr(5) drops the five characters of the leading "ERROR", keeping the message text
        // from which the error code is also classified.
        answer.errorCode = pelorin::net::ClassifyErrorText(reply.body.substr(5));
        answer.errorText = reply.body.substr(5);
    }
    return answer;
}

void MemberServerTest::Tell(std::string_view code, const std::vector<std::string>& fields) {
    // No reply is read, and the socket closes when it leaves scope; ASSERT_TRUE in a void helper
    // only returns from the helper, so a caller needs ASSERT_NO_FATAL_FAILURE to stop its test.
    pelorin::net::TplSocket socket(kVersion);
    ASSERT_TRUE(socket.Connect("127.0.0.1", 3000, 10000));
    ASSERT_TRUE(socket.SendRequest(RequestText(code, fields)));
}

std::string MemberServerTest::Join(const std::string& email, const std::string& password,
                                   const std::string& name) {
    // The fourth field is sent as "ANY"; a successful join answers with the 32-character member
    // id, checked non-fatally so the body is returned even when it is wrong.
    const auto answer = Ask("LG02", {email, password, name, "ANY"});
    EXPECT_TRUE(answer.ok) << answer.errorText;
    EXPECT_EQ(answer.body.size(), 32u) << answer.body;
    return answer.body;
}

Listing MemberServerTest::Arrive(std::string_view subjectUtf8, int marketId, std::int64_t price,
                                 bool settled) {
    Listing listing;
    // 0 picks the lowest market id read in SetUp.
    listing.marketId = marketId != 0 ? marketId : marketIds_.front();
    listing.subject = pelorin::Utf8ToCp949(subjectUtf8);
    listing.priceValue = price;
    // The price text is the number followed by the won sign, e.g. 50000 gives "50000원", passed
    // through K.
    listing.priceText = pelorin::K(std::to_string(price) + "원");
    listing.regTime = context_->Now();
    listing.category1 = 0;
    listing.category2 = 0;
    {
        auto db = context_->Db();
        // Takes the first leaf category by id, one with a non-zero parent that is not an "all"
        // entry; if there is none, both category fields stay 0.
        auto category = db->Prepare(
            "SELECT parent_id, category_id FROM categories WHERE parent_id <> 0 AND is_all = 0 "
            "ORDER BY category_id LIMIT 1");
        if (category.Step()) {
            listing.category1 = static_cast<int>(category.Int(0));
            listing.category2 = static_cast<int>(category.Int(1));
        }
        category.Reset();
        listing.id = NextListingId(*db);
        InsertListing(*db, listing, subjectUtf8);
        // Read back after the insert, so the listing returned and published is the stored one with
        // its assigned id; the database handle is released at the end of this block, before
        // publishing.
        listing = *FindListing(*db, listing.id);
    }
    context_->PublishArrival(listing);
    if (settled) {
        // With settled, deferred work such as stored hits is flushed before returning; false lets
        // a test look at the state before that.
        context_->FlushDeferred();
    }
    return listing;
}

std::vector<std::string> MemberServerTest::WatchRecord(const std::string& email,
                                                       std::string_view keywordUtf8) {
    // The email sits at index 1 and the keyword, converted to code page 949, at index 11; every
    // other field is fixed.
    return {
        "1", email, "0", "",  "",  "",  "0", "0", "",  "", "0", pelorin::Utf8ToCp949(keywordUtf8),
        "3", "3",   "3", "3", "3", "0", "7", "1", "0", "0"};
}

} // namespace pelorind::testing
