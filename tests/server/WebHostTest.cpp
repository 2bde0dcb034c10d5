// The web host of pelorind: the server address, the smart-update list and
// its compressed files, notices, panels and help pages.
#include "core/common/Cp949.h"
#include "support/PelorindFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>

namespace pelorind {
namespace {

using pelorin::K;

// WebHost adds nothing to the fixture; each test reaches the server through Server().
class WebHost : public pelorin::test::PelorindFixture {};

TEST_F(WebHost, ServerAddressIsTheTcpHost) {
    // The body is the bare host string with nothing around it.
    const auto body = Server().HttpGet("/plupdate/server.txt");
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, Server().host);
}

TEST_F(WebHost, ReleaseFolderBecomesTheFileListAndZlibFiles) {
    // Files written into the release folder here are served by the next request, without
    // restarting the server.
    const auto release = Server().dataDir / "release";
    std::filesystem::create_directories(release);
    const std::string program(100000, 'P');
    std::ofstream(release / "Pelorin.exe", std::ios::binary) << program;
    std::ofstream(release / "versions.txt") << "Pelorin.exe 1.0.0.1600\n";

    const auto list = Server().HttpGet("/plupdate/plicf.lst");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, "N Pelorin.exe_1.0.0.1600.icf\r\n");

    const auto packed = Server().HttpGet("/plupdate/Pelorin.exe_1.0.0.1600.icf");
    ASSERT_TRUE(packed);
    // The buffer is 16 bytes larger than the program, and size then holds the bytes actually
    // written.
    std::string plain(program.size() + 16, '\0');
    uLongf size = plain.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                         reinterpret_cast<const Bytef*>(packed->data()), packed->size()),
              Z_OK);
    EXPECT_EQ(plain.substr(0, size), program);

    // On failure HttpGet returns an empty result and sets status; an unlisted version and an
    // encoded path that climbs out of the folder both give 404.
    int status = 0;
    EXPECT_FALSE(Server().HttpGet("/plupdate/Pelorin.exe_1.0.0.1.icf", &status));
    EXPECT_EQ(status, 404);
    EXPECT_FALSE(Server().HttpGet("/plupdate/..%2Fpelorind.db_1.icf", &status));
    EXPECT_EQ(status, 404);

    const auto keywords = Server().HttpGet("/pelorin/recentkeyword.php");
    ASSERT_TRUE(keywords);
    // The recent keyword page refers to the newest program's icf file.
    EXPECT_NE(keywords->find("Pelorin.exe_1.0.0.1600.icf"), std::string::npos);
    // Removing the folder keeps the release from lasting past this test.
    std::filesystem::remove_all(release);
}

TEST_F(WebHost, NoticesAndTheirIndex) {
    // Each notice line is a link under webHostUrl + "/notice/" and a title, and the page at that
    // link contains the title.
    const auto notices = Server().HttpGet("/plupdate/notice.txt");
    const auto index = Server().HttpGet("/plupdate/noticeindex.txt");
    ASSERT_TRUE(notices);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->empty());
    // Fetched again with no change, the index is the same.
    EXPECT_EQ(Server().HttpGet("/plupdate/noticeindex.txt"), index); // stable while unchanged
    const std::string firstLine = notices->substr(0, notices->find("\r\n"));
    const std::string link = firstLine.substr(0, firstLine.find(' '));
    EXPECT_EQ(link.rfind(Server().webHostUrl + "/notice/", 0), 0u) << link;
    EXPECT_FALSE(firstLine.substr(firstLine.find(' ') + 1).empty());
    const auto page = Server().HttpGet(link.substr(Server().webHostUrl.size()));
    ASSERT_TRUE(page);
    EXPECT_NE(page->find(firstLine.substr(firstLine.find(' ') + 1)), std::string::npos);
}

TEST_F(WebHost, PanelsAndHelpPagesAreServed) {
    // Every panel and help page declares the euc-kr charset, and an unknown path gives 404.
    for (const char* path :
         {"/banner/banner_page.htm", "/banner/client_page.asp", "/", "/pelorin_manual",
          "/pelorin_qna", "/user_review", "/site_request", "/pelorin/recentkeyword.php"}) {
        const auto page = Server().HttpGet(path);
        ASSERT_TRUE(page) << path;
        EXPECT_NE(page->find("charset=euc-kr"), std::string::npos) << path;
    }
    int status = 0;
    EXPECT_FALSE(Server().HttpGet("/no_such_page", &status));
    EXPECT_EQ(status, 404);
}

TEST_F(WebHost, AdminRefusesBadValues) {
    // A mode, rate, count or version the admin handler does not accept is refused with 400.
    int status = 0;
    EXPECT_FALSE(Server().HttpPost("/admin/maintenance?mode=sometimes", &status));
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(Server().HttpPost("/admin/feed?rate=-3", &status));
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(Server().HttpPost("/admin/feed-now?count=abc", &status));
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(Server().HttpPost("/admin/min-version?version=new", &status));
    EXPECT_EQ(status, 400);
    // A valid rate is accepted, zero included.
    EXPECT_TRUE(Server().SetFeedRate(0));
}

} // namespace
} // namespace pelorind
