/*
 * Builds the client's pages and text files as code page 949 strings. Every HTML page goes through
 * Page, which wraps a title and body in a euc-kr head with CR LF line ends. Notices are formatted
 * one per line and hashed for their index file. Keyword links encode blanks, and help pages come
 * from a fixed table looked up by exact path.
 */
#include "server/web/Pages.h"

#include "core/common/Cp949.h"

#include <cstdio>

namespace pelorind {
namespace {

using pelorin::K;

// Title and body are inserted as given; callers escape any text that came from input before
// passing it here.
std::string Page(const std::string& titleCp949, const std::string& bodyCp949) {
    return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=euc-kr\">\r\n<title>" +
           titleCp949 + "</title>\r\n</head>\r\n" + bodyCp949 + "\r\n</html>\r\n";
}

} // namespace

std::string FormatNotices(const std::vector<NoticeLine>& notices, const std::string& baseUrl) {
    std::string text;
    for (const auto& n : notices) {
        const std::string link = (!n.link.empty() && n.link[0] == '/') ? baseUrl + n.link : n.link;
        text += link + " " + n.text + "\r\n";
    }
    return text;
}

std::string NoticeIndex(const std::string& noticeText) {
    // The hash is 64-bit FNV-1a over the raw bytes, printed as 16 lowercase hex digits, so nearly
    // any change to the notice text changes the index; the buffer holds those 16 digits plus the
    // terminator.
    std::uint64_t hash = 1469598103934665603ULL; // FNV-1a
    for (unsigned char c : noticeText) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

std::string KeywordLink(const std::string& keyword) {
    std::string link = "LINK://";
    for (char c : keyword) {
        if (c == ' ') {
            link += "%20";
        } else {
            link += c;
        }
    }
    return link + "/";
}

std::string RecentKeywordPage(const std::vector<std::string>& keywords,
                              const std::optional<std::string>& mainVersion) {
    std::string body = "<body topmargin=\"0\" leftmargin=\"0\" scroll=\"no\" "
                       "style=\"margin:0;font-size:12px;font-family:Dotum\">\r\n<nobr><b>" +
                       K("최근 검색어") + "</b>&nbsp;";
    for (const auto& keyword : keywords) {
        // Each keyword is escaped twice over: the encoded link for the href attribute, and the raw
        // keyword for the visible text.
        body +=
            " <a href=\"" + HtmlEscape(KeywordLink(keyword)) + "\">" + HtmlEscape(keyword) + "</a>";
    }
    body += "</nobr>\r\n";
    // Without a published version the hidden span is left out entirely.
    if (mainVersion) {
        body += "<span style=\"display:none\">Pelorin.exe_" + HtmlEscape(*mainVersion) +
                ".icf</span>\r\n";
    }
    body += "</body>";
    return Page(K("최근 검색어"), body);
}

std::string BannerPage() {
    return Page(
        "banner",
        "<body topmargin=\"0\" leftmargin=\"0\" scroll=\"no\">\r\n"
        "<table width=\"691\" height=\"80\" border=\"0\" cellpadding=\"0\" "
        "cellspacing=\"0\">\r\n<tr>\r\n<td width=\"690\" align=\"center\" "
        "valign=\"center\" bgcolor=\"#fff4e8\"><font face=\"" +
            K("돋움") + "\" size=\"2\"><b>" + K("펠로리") + "</b> - " +
            K("수백 개 중고장터를 한 번에 검색하세요. 장터감시로 새 물품을 바로 받아보세요.") +
            "</font></td>\r\n</tr>\r\n</table>\r\n</body>");
}

std::string ClientUpdatePage() {
    return Page(
        K("새 버전 안내"),
        "<body topmargin=\"0\" leftmargin=\"0\" scroll=\"no\">\r\n"
        "<table width=\"691\" height=\"80\" border=\"0\" cellpadding=\"0\" "
        "cellspacing=\"0\">\r\n<tr>\r\n<td width=\"690\" align=\"center\" "
        "valign=\"center\"><font face=\"" +
            K("돋움") + "\" size=\"2\">" +
            K("펠로리 새 버전이 나왔습니다. 환경설정에서 스마트업데이트를 해주시기 바랍니다.") +
            "</font></td>\r\n</tr>\r\n</table>\r\n</body>");
}

std::optional<std::string> HelpPage(const std::string& path) {
    struct Help {
        const char* path;
        const char* title;
        const char* text;
    };
    // Paths must match exactly, so "/pelorin_manual/" finds nothing; each title and text is
    // converted with K each time a page is built.
    static const Help pages[] = {
        {"/", "펠로리", "수백 개의 중고장터를 한 번에 검색하는 펠로리입니다."},
        {"/pelorin_manual", "펠로리 도움말",
         "검색어를 입력하고 검색 버튼을 누르세요. 상세검색으로 카테고리, 가격, 거래 조건을 "
         "정할 수 있습니다. 검색 결과에서 장터감시 등록을 하면 새 물품이 올라올 때 알려드립니다."},
        {"/pelorin_qna", "펠로리 질문/답변", "궁금한 점을 남겨 주시면 답변해 드립니다."},
        {"/user_review", "펠로리 이용소감/후기", "펠로리를 써 보신 소감을 들려주세요."},
        {"/site_request", "장터추가 요청", "검색에 추가되었으면 하는 장터를 알려주세요."},
    };
    for (const auto& p : pages) {
        if (path == p.path) {
            return Page(K(p.title), "<body>\r\n<h2>" + K(p.title) + "</h2>\r\n<p>" + K(p.text) +
                                        "</p>\r\n</body>");
        }
    }
    return std::nullopt;
}

std::string NoticePage(const std::string& text) {
    // Notice text comes from the database and is HTML-escaped; the title is fixed text.
    return Page(K("공지사항"), "<body>\r\n<h2>" + K("공지사항") + "</h2>\r\n<p>" +
                                   HtmlEscape(text) + "</p>\r\n</body>");
}

} // namespace pelorind
