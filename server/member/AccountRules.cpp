/*
 * Checks account text for control bytes and for a plain e-mail shape.
 */
#include "server/member/AccountRules.h"

namespace pelorind::member {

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
