#pragma once

#include "core/common/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorind {

// The web host's pages and files. Everything is code page 949 text; the
// pages declare charset euc-kr.

struct NoticeLine {
    std::string link; // absolute, or a path on this web host
    std::string text; // code page 949
};

// notice.txt: "link text" per line, CR LF; paths become baseUrl + path.
std::string FormatNotices(const std::vector<NoticeLine>& notices, const std::string& baseUrl);
// noticeindex.txt: changes whenever notice.txt does.
std::string NoticeIndex(const std::string& noticeText);

// Blanks become "%20"; the client turns them back.
std::string KeywordLink(const std::string& keyword);
using pelorin::HtmlEscape; // core/common/Text.h

// The recent-keyword bar: one "LINK://keyword/" link per keyword, and the
// main program's published version as "Pelorin.exe_<version>.icf" so the
// client can tell whether it is current.
std::string RecentKeywordPage(const std::vector<std::string>& keywords,
                              const std::optional<std::string>& mainVersion);

std::string BannerPage();
std::string ClientUpdatePage();
// Home and help pages by path ("/", "/pelorin_manual", ...); nullopt if none.
std::optional<std::string> HelpPage(const std::string& path);
std::string NoticePage(const std::string& text);

} // namespace pelorind
