#pragma once

#include <string>
#include <string_view>

namespace pelorind::member {

// Limits of the account fields; the client's own limits are smaller.
inline constexpr std::size_t kMaxEmailBytes = 100;
inline constexpr std::size_t kMaxPasswordBytes = 128;
inline constexpr std::size_t kMaxNameBytes = 50;

// An e-mail address as the account dialog accepts it: an "@" with a "."
// after it, no quotes, no blanks or control bytes, within the length limit.
bool IsAcceptableEmail(std::string_view email);

// True when the text holds a control byte: separators inside a stored text
// would split the records of later replies.
bool HasControlBytes(std::string_view text);

} // namespace pelorind::member
