// The market-watch replies as the client reads them: the plain reply split
// into code and body, the body through the group (FF00), entry (FL00) and
// scan-result (FD00) decoders, and the scan rows into the watch list's table.
#include "core/watch/WatchReplies.h"

#include "FuzzCheck.h"
#include "core/net/Protocol.h"
#include "core/watch/AlarmSearchList.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    using namespace pelorin::watch;
    const net::Reply reply = net::SplitReply(fuzz::Bytes(data, size));
    const std::string_view body = reply.body;
    const std::size_t records = net::SplitFields(body, net::RECORD_SEP).size();

    // A number is one optional sign and digits, nothing else.
    if (const auto n = ParseWatchInteger(body)) {
        const std::string_view digits = body.substr(body[0] == '+' || body[0] == '-' ? 1 : 0);
        FUZZ_CHECK(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
    }

    const WatchGroupsReply groups = DecodeWatchGroups(body);
    FUZZ_CHECK(groups.ok == groups.error.empty());
    FUZZ_CHECK(groups.groups.size() == (groups.ok ? records : groups.badRecord));
    for (const WatchGroupRecord& g : groups.groups)
        FUZZ_CHECK(!g.GroupID.empty());

    const WatchEntriesReply entries = DecodeWatchEntries(body);
    FUZZ_CHECK(entries.ok == entries.error.empty());
    FUZZ_CHECK(entries.entries.size() == (entries.ok ? records : entries.badRecord));

    // The scan rows land in a list that already holds the decoded entries
    // and one row of an earlier scan.
    TplAlarmSearchList list;
    for (const WatchEntryRecord& e : entries.entries)
        list.WatchAt(list.AddWatch(e.Info))->WatchID = e.WatchID;
    constexpr std::string_view kEarlierRow = "7\x01"
                                             "1\x01"
                                             "7\x01"
                                             "m\x01"
                                             "s\x01"
                                             "http://m/1\x01"
                                             "1000\x01"
                                             "3\x01"
                                             "0\x01"
                                             "1\x01"
                                             "2\x01"
                                             " 1 \x01"
                                             " 12-34 \x01"
                                             " 2 \x01"
                                             "2026-12-12 10:11:12";
    FUZZ_CHECK(DecodeWatchResults(list, kEarlierRow).added == 1);
    const std::size_t before = list.Results->Count();
    int countsBefore = 0;
    for (int i = 1; i <= list.WatchCount(); ++i)
        countsBefore += list.WatchAt(i)->ResultCount;

    const WatchDecodeResult results = DecodeWatchResults(list, body);
    FUZZ_CHECK(results.ok == results.error.empty());
    FUZZ_CHECK(results.firstRow == before);
    FUZZ_CHECK(list.Results->Count() == before + results.added);
    FUZZ_CHECK(results.added == (results.ok ? records : results.badRecord));
    FUZZ_CHECK(WatchRowCount(results) == (results.ok ? static_cast<int>(results.added) : 0));
    int countsAfter = 0;
    for (int i = 1; i <= list.WatchCount(); ++i)
        countsAfter += list.WatchAt(i)->ResultCount;
    FUZZ_CHECK(countsAfter >= countsBefore &&
               static_cast<std::size_t>(countsAfter - countsBefore) <= results.added);

    // Removing the scan's rows by their IDs leaves the earlier one.
    if (results.ok && results.added > 0) {
        std::vector<int> ids;
        for (std::size_t i = 0; i < results.added; ++i)
            ids.push_back(static_cast<int>(before + i + 1));
        RemoveWatchRows(list, ids);
        FUZZ_CHECK(list.Results->Count() == before);
    }
    list.RemoveWatch(-1);
    FUZZ_CHECK(list.WatchCount() == 0 && list.Results->Count() == 0);
    return 0;
}
