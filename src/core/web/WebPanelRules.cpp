#include "core/web/WebPanelRules.h"

#include "core/common/Cp949.h"

namespace pelorin::web {

std::optional<std::string> KeywordFromLink(std::string_view url) {
    constexpr std::string_view kScheme = "LINK://";
    if (url.size() < kScheme.size() || Cp949Upper(url.substr(0, kScheme.size())) != kScheme)
        return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    std::string keyword;
    keyword.reserve(rest.size());
    for (std::size_t pos = 0; pos < rest.size();) {
        if (rest.substr(pos, 3) == "%20") {
            keyword += ' ';
            pos += 3;
        } else {
            keyword += rest[pos++];
        }
    }
    return keyword;
}

std::string OfflineBannerPage() {
    static const char* const lines[] = {
        "<html>",
        "<head>",
        "<title>Not_connected</title>",
        "</head>",
        "<body topmargin=\"0\" leftmargin=\"0\" scroll=\"no\">",
        "<table width=\"691\" height=\"80\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">",
        "<tr>",
        // One line of the page, split only to fit the source's width.
        ("<td width=\"690\" align=\"center\" valign=\"center\"><font face=\"돋움\" "
         "size=\"2\">인터넷 연결이 원활하지 않습니다.</font></td>"),
        "</tr>",
        "</table>",
        "</body>",
        "</html>",
    };
    std::string page;
    // Lines are joined in array order with CR LF after each one, the last line included.
    for (const char* line : lines)
        page += K(line) + "\r\n";
    return page;
}

} // namespace pelorin::web
