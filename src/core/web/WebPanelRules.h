#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelorin::web {

// Pages of the web host shown in the window's two panels.
inline constexpr const char* kRecentKeywordPath = "/pelorin/recentkeyword.php";
inline constexpr const char* kBannerPath = "/banner/banner_page.htm";
inline constexpr const char* kClientPagePath = "/banner/client_page.asp";
// The local page shown when the banner cannot be loaded, in the program
// folder.
inline constexpr const char* kOfflineBannerFile = "ncb.htm";

// Reload periods (milliseconds): the keyword bar every minute, the banner
// every hour, either 30 seconds after a failed load.
inline constexpr int kRecentKeywordReloadMs = 60000;
inline constexpr int kBannerReloadMs = 3600000;
inline constexpr int kLoadRetryMs = 30000;
// A page that has not arrived after this long counts as failed.
inline constexpr int kPageLoadTimeoutMs = 15000;

// The keyword a "LINK://" link carries (code page 949): the text after the
// scheme (recognised in any letter case), one trailing "/" dropped and every
// "%20" turned into a blank; no other escape is decoded. nullopt for any
// other URL.
std::optional<std::string> KeywordFromLink(std::string_view url);

// The twelve lines of ncb.htm, code page 949, CR LF after each.
std::string OfflineBannerPage();

} // namespace pelorin::web
