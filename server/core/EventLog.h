#pragma once

// pelorind's log: one event per line, "event=NAME key=value ...", values
// quoted when they hold blanks. Under systemd (stderr connected to the
// journal) each event goes to the journal with its fields
// (PELORIND_EVENT=..., PELORIND_<KEY>=...) and a priority; otherwise to
// standard error. Never log a password, a token or a member id in clear:
// Pseudonym gives a stand-in that stays the same within one run.
//
//   LogEvent(LogLevel::Error, "request_failed", {{"request", id}, {"code", "SN00"}});

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace pelorind {

enum class LogLevel { Error = 3, Warning = 4, Info = 6 };

using LogField = std::pair<std::string_view, std::string_view>;

void LogEvent(LogLevel level, std::string_view event, std::initializer_list<LogField> fields);

// The line LogEvent writes to standard error, without its newline.
std::string FormatEvent(LogLevel level, std::string_view event,
                        std::initializer_list<LogField> fields);

// A keyed hash of text (16 hex digits), the key drawn at start: the same
// member shows as the same pseudonym in one run and as nothing readable.
std::string Pseudonym(std::string_view text);

} // namespace pelorind
