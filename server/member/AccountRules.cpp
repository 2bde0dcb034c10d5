#include "server/member/AccountRules.h"

namespace pelorind::member {

std::string TrimField(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool HasControlBytes(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool IsAcceptableEmail(std::string_view email) {
    if (email.empty() || email.size() > kMaxEmailBytes || HasControlBytes(email) ||
        email.find(' ') != std::string_view::npos ||
        email.find_first_of("'\"") != std::string_view::npos) {
        return false;
    }
    const auto at = email.find('@');
    return at != std::string_view::npos && at > 0 &&
           email.find('.', at + 1) != std::string_view::npos;
}

} // namespace pelorind::member
