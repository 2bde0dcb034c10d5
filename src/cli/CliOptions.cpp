/*
 * Turns the arguments of the search, categories and history commands into CliOptions, with no I/O.
 * ParseCommandLine picks the command from args[0]. Describe registers CLI11 options whose
 * callbacks check each value and store it, and ParseArguments runs the parse. The leftovers and
 * missing positionals then become a single error string. Callback mistakes are kept first-wins in
 * ParsedCommandLine::error through KeepFirst, but a CLI11 parse error replaces them. UsageText is
 * the matching help text, with the member and watch parts appended.
 */
#include "cli/CliOptions.h"

#include "cli/CliParse.h"

#include <charconv>

namespace pelorin::cli {

namespace {

// "--name" -> index in kDetailConditions; the flag takes the sent value.
struct DetailFlag {
    const char* flag;
    search::DetailIndex index;
};
// The sent value is checked against kDetailConditions[index].values, and o.detail stores its
// position in that list, not the value itself.
constexpr DetailFlag kDetailFlags[] = {
    {"--dealing", search::DC_DEALING}, {"--seller", search::DC_SELLER}, {"--item", search::DC_ITEM},
    {"--login", search::DC_LOGIN},     {"--safe", search::DC_SAFE},     {"--rank", search::DC_RANK},
    {"--term", search::DC_TERM},       {"--cheat", search::DC_CHEAT},
};

// Linear search over the first itemCount values; nullopt when the value is not among them, which
// the flag callback turns into an error naming the allowed values.
std::optional<int> DetailIndexOf(search::DetailIndex which, const std::string& value) {
    const auto& c = search::kDetailConditions[which];
    for (int i = 0; i < c.itemCount; ++i)
        if (c.values[static_cast<std::size_t>(i)] == value)
            return i;
    return std::nullopt;
}

// Joins the allowed values with "|", the same shape the usage text uses for these flags.
std::string AllowedValues(search::DetailIndex which) {
    const auto& c = search::kDetailConditions[which];
    std::string out;
    for (int i = 0; i < c.itemCount; ++i)
        out += (i ? "|" : "") + std::string(c.values[static_cast<std::size_t>(i)]);
    return out;
}

// A price as the numeric edits take it: at most 9 digits, "," allowed.
bool ValidPrice(const std::string& text) {
    // Commas are skipped anywhere and only digits are counted: "1,000,000" has 7 digits and
    // passes, "," alone has 0 and fails, "1234567890" has 10 and fails. The callers store the text
    // as typed, commas included.
    std::size_t digits = 0;
    for (char c : text) {
        if (c == ',')
            continue;
        if (c < '0' || c > '9')
            return false;
        ++digits;
    }
    return digits >= 1 && digits <= 9;
}

bool ValidId(const std::string& text) {
    int v = 0;
    // from_chars must consume the whole text and fit an int: "12a" stops early and "99999999999"
    // is out of range, so both fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The options of search and categories. The callbacks keep the first
// mistake in error, in the words the usage uses.
void Describe(CLI::App& command, CliOptions& o, std::string& error) {
    const FailWith fail = KeepFirst(error);
    // Every text option goes through AddTextOption, so a flag given twice keeps its last value.
    const auto text = [&command](const std::string& flag, auto set) {
        AddTextOption(command, flag, set);
    };
    DescribeCommonOptions(command, o, fail);
    if (o.command == Command::History) {
        // History takes only the common options and this listing positional; returning early means
        // search flags given to history are left over and refused as unknown options.
        text("listing", [&o, fail](const std::string& v) {
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.listingId);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size() || o.listingId <= 0)
                fail("LISTING_ID must be a listing number");
        });
        return;
    }
    if (o.command != Command::Search)
        return;
    command.add_flag("--price-stated", o.priceStated);
    command.add_flag("--assigned", o.assignedOnly);
    // The flag name is chosen by comparing the pointer, so one callback shape serves both
    // categories and the message names the right option.
    for (auto* category : {&o.category1, &o.category2}) {
        const std::string flag = category == &o.category1 ? "--category1" : "--category2";
        text(flag, [category, flag, fail](const std::string& v) {
            if (!ValidId(v))
                fail(flag + " takes a category number");
            *category = v;
        });
    }
    for (auto* price : {&o.priceFrom, &o.priceTo}) {
        const std::string flag = price == &o.priceFrom ? "--price-from" : "--price-to";
        text(flag, [price, flag, fail](const std::string& v) {
            if (!ValidPrice(v))
                fail(flag + " takes a price of at most 9 digits");
            *price = v;
        });
    }
    // --member is stored without any check.
    text("--member", [&o](const std::string& v) { o.memberId = v; });
    for (const DetailFlag& f : kDetailFlags)
        text(f.flag, [&o, f, fail](const std::string& v) {
            if (auto index = DetailIndexOf(f.index, v))
                o.detail[f.index] = *index;
            else
                fail(std::string(f.flag) + " takes " + AllowedValues(f.index));
        });
    // Registered last as the one keyword positional; a second plain word is not taken and lands in
    // the extras.
    command.add_option("keyword", o.keyword);
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* envWebHost) {
    ParsedCommandLine p;
    CliOptions& o = p.options;
    // An empty environment value counts as unset, so the default web host is used.
    o.webHost = envWebHost && *envWebHost ? envWebHost : kDefaultWebHost;
    // No arguments or a help word returns with command Help and no error.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
        return p;
    if (args[0] == "search")
        o.command = Command::Search;
    else if (args[0] == "categories")
        o.command = Command::Categories;
    else if (args[0] == "history")
        o.command = Command::History;
    else {
        p.error = "unknown command '" + args[0] + "'";
        return p;
    }
    CLI::App command;
    Describe(command, o, p.error);
    std::vector<std::string> extras;
    bool help = false;
    // A reason from ParseArguments replaces one a callback already kept.
    if (std::string parsed = ParseArguments(command, args, 1, extras, &help); !parsed.empty())
        p.error = parsed;
    // With -h/--help the command becomes Help and the checks of leftovers and required positionals
    // below are skipped.
    if (help)
        o.command = Command::Help;
    if (help || !p.error.empty())
        return p;
    // What CLI11 did not take: an option we do not have, or a second keyword.
    if (!extras.empty())
        p.error = extras[0].starts_with("--") ? "unknown option '" + extras[0] + "'"
                                              : "unexpected argument '" + extras[0] + "'";
    else if (o.command == Command::Search && command.count("keyword") == 0)
        p.error = "search needs a KEYWORD";
    else if (o.command == Command::History && command.count("listing") == 0)
        p.error = "history needs a LISTING_ID";
    return p;
}

std::string UsageText() {
    // The main help text; MemberUsageText and WatchUsageText follow it in that order.
    return R"(usage:
  pelorin-cli search KEYWORD [options]   run one search, print its rows
  pelorin-cli categories [options]       print the category tree
  pelorin-cli history LISTING_ID [options]
                                         the prices the listing's item was
                                         seen at, oldest first

search options:
  --category1 ID --category2 ID   categories (default: the first of each)
  --price-from N --price-to N     price range (default 0, 0)
  --price-stated                  only listings that state a price
  --assigned                      only the member's assigned markets
  --member ID                     member identifier (default 0)
  --dealing 3|1|2  --seller 3|1|2  --item 3|1|2   (3 = all)
  --login 3|0|1  --safe 3|0|1  --rank 0|1|2|3
  --term 3|7|14|30 (default 7)    --cheat 0|1 (default 1)
  --json                          JSON lines instead of tab-separated lines
common options:
  --web-host URL     the service's web host (else $PELORIN_WEB_HOST, else http://127.0.0.1:8080)
  --server HOST:PORT the server, instead of the web host's /plupdate/server.txt
  --server-port N    the server's port, with the address from server.txt
  -h, --help         this text

Rows go to standard output, progress and messages to standard error (a
failure as one line). JSON rows: identifiers and counts are numbers, Price
is the price in won (null when the listing states none), PriceText the
price as the list shows it, RegDate the date and time as the server sent.
History lines: date (Korean time), Unix seconds, price in won, change
from the line before; with --json one object with the item's cluster
fields and History. Exit status: 0 done, 2 keyword refused, 3 no server
address, 4 categories not loaded, 5 search stopped, 6 server maintenance,
7 connection failed, 14 no price history for the listing, 15 the server
does not tell price histories, 64 bad command line.
)" + MemberUsageText() +
           WatchUsageText();
}

} // namespace pelorin::cli
