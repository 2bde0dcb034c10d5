#include "cli/CliOptions.h"

#include <charconv>
#include <string_view>

namespace pelorin::cli {

namespace {

// "--name" -> index in kDetailConditions; the flag takes the sent value.
struct DetailFlag {
    const char* flag;
    search::DetailIndex index;
};
constexpr DetailFlag kDetailFlags[] = {
    {"--dealing", search::DC_DEALING}, {"--seller", search::DC_SELLER}, {"--item", search::DC_ITEM},
    {"--login", search::DC_LOGIN},     {"--safe", search::DC_SAFE},     {"--rank", search::DC_RANK},
    {"--term", search::DC_TERM},       {"--cheat", search::DC_CHEAT},
};

std::optional<int> DetailIndexOf(search::DetailIndex which, const std::string& value) {
    const auto& c = search::kDetailConditions[which];
    for (int i = 0; i < c.itemCount; ++i)
        if (c.values[static_cast<std::size_t>(i)] == value)
            return i;
    return std::nullopt;
}

std::string AllowedValues(search::DetailIndex which) {
    const auto& c = search::kDetailConditions[which];
    std::string out;
    for (int i = 0; i < c.itemCount; ++i)
        out += (i ? "|" : "") + std::string(c.values[static_cast<std::size_t>(i)]);
    return out;
}

// A price as the numeric edits take it: at most 9 digits, "," allowed.
bool ValidPrice(const std::string& text) {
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

std::optional<int> PortNumber(std::string_view text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535)
        return std::nullopt;
    return port;
}

bool ValidId(const std::string& text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

} // namespace

OptionTake TakeCommonOption(const std::vector<std::string>& args, std::size_t& i, CliOptions& o,
                            std::string& error) {
    const std::string& a = args[i];
    const auto value = [&]() -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    if (a == "--json") {
        o.json = true;
    } else if (a == "--web-host") {
        if (auto v = value()) {
            o.webHost = *v;
            while (!o.webHost.empty() && o.webHost.back() == '/')
                o.webHost.pop_back();
        }
    } else if (a == "--server") {
        if (auto v = value()) {
            const auto colon = v->rfind(':');
            const auto port = colon == std::string::npos
                                  ? std::nullopt
                                  : PortNumber(std::string_view(*v).substr(colon + 1));
            if (colon == 0 || !port)
                error = "--server takes HOST:PORT";
            else {
                o.serverHost = v->substr(0, colon);
                o.serverPort = port;
            }
        }
    } else if (a == "--server-port") {
        if (auto v = value()) {
            o.serverPort = PortNumber(*v);
            if (!o.serverPort)
                error = "--server-port takes a port number (1-65535)";
        }
    } else {
        return OptionTake::NotMine;
    }
    return error.empty() ? OptionTake::Taken : OptionTake::Error;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* envWebHost) {
    ParsedCommandLine p;
    CliOptions& o = p.options;
    o.webHost = envWebHost && *envWebHost ? envWebHost : kDefaultWebHost;
    std::size_t i = 0;
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
        return p;
    if (args[0] == "search")
        o.command = Command::Search;
    else if (args[0] == "categories")
        o.command = Command::Categories;
    else {
        p.error = "unknown command '" + args[0] + "'";
        return p;
    }
    ++i;
    bool haveKeyword = false;
    const auto value = [&](const std::string& flag) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            p.error = flag + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    for (; i < args.size() && p.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.command = Command::Help;
            return p;
        } else if (TakeCommonOption(args, i, o, p.error) != OptionTake::NotMine) {
            // --json, --web-host, --server, --server-port
        } else if (a == "--price-stated") {
            o.priceStated = true;
        } else if (a == "--assigned") {
            o.assignedOnly = true;
        } else if (a == "--category1" || a == "--category2") {
            if (auto v = value(a)) {
                if (!ValidId(*v))
                    p.error = a + " takes a category number";
                (a == "--category1" ? o.category1 : o.category2) = *v;
            }
        } else if (a == "--price-from" || a == "--price-to") {
            if (auto v = value(a)) {
                if (!ValidPrice(*v))
                    p.error = a + " takes a price of at most 9 digits";
                (a == "--price-from" ? o.priceFrom : o.priceTo) = *v;
            }
        } else if (a == "--member") {
            if (auto v = value(a))
                o.memberId = *v;
        } else if (a.rfind("--", 0) == 0) {
            const DetailFlag* flag = nullptr;
            for (const auto& f : kDetailFlags)
                if (a == f.flag)
                    flag = &f;
            if (!flag) {
                p.error = "unknown option '" + a + "'";
            } else if (auto v = value(a)) {
                if (auto index = DetailIndexOf(flag->index, *v))
                    o.detail[flag->index] = *index;
                else
                    p.error = a + " takes " + AllowedValues(flag->index);
            }
        } else if (o.command == Command::Search && !haveKeyword) {
            o.keyword = a;
            haveKeyword = true;
        } else {
            p.error = "unexpected argument '" + a + "'";
        }
    }
    if (p.error.empty() && o.command == Command::Search && !haveKeyword)
        p.error = "search needs a KEYWORD";
    return p;
}

std::string UsageText() {
    return R"(usage:
  pelorin-cli search KEYWORD [options]   run one search, print its rows
  pelorin-cli categories [options]       print the category tree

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
Exit status: 0 done, 2 keyword refused, 3 no server address, 4 categories
not loaded, 5 search stopped, 6 server maintenance, 7 connection failed,
64 bad command line.
)" + MemberUsageText() +
           WatchUsageText();
}

} // namespace pelorin::cli
