#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorin::web {

// One notice of the ticker: the text shown and the page opened on click.
// Both are code page 949; a line without a blank gives an empty notice.
struct TplNoticeInfo {
    std::string Text;
    std::string Link;
    bool operator==(const TplNoticeInfo&) const = default;
};

// One line of notice.txt: leading and trailing blanks and control
// characters removed; the link is the text before the first blank, the
// notice's text what follows it, trimmed.
TplNoticeInfo ParseNoticeLine(std::string_view line);

// notice.txt: one notice per line (CR LF or LF), in file order; a final line
// break does not add an empty notice. The text is made readable first
// (ReadableNoticeText), so a file in another encoding or cut short shows
// what can be read.
std::vector<TplNoticeInfo> ParseNoticeFile(std::string_view text);

// The text as code page 949 of whole characters only: a file in UTF-8 or
// UTF-16 (with its byte-order mark) is converted; bytes that form no
// character (a lead byte cut off at the end, a stray byte, an unassigned
// pair) and control characters other than tab and line breaks are dropped.
std::string ReadableNoticeText(std::string_view text);

} // namespace pelorin::web
