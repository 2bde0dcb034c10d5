// The payload decipher on any bytes, and every decoder the client runs on a
// reply's plain text: envelope, error texts, splitters, result rows with the
// records and icons made from them, categories with their combo lists.
#include "FuzzCheck.h"
#include "core/common/ResultTable.h"
#include "core/common/TplItemInfo.h"
#include "core/net/PayloadCipher.h"
#include "core/net/Protocol.h"
#include "core/search/Categories.h"
#include "core/search/DecodeResultRows.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    const std::string_view in = fuzz::Bytes(data, size);

    // As received: deciphered (failing quietly), and a plain text enciphered
    // and deciphered again comes back whole.
    net::DecipherPayload(in);
    if (size <= 64) {
        FUZZ_CHECK(net::DecipherPayload(net::EncipherPayload(in)) == in);
    }

    const net::Reply reply = net::SplitReply(in);
    if (net::IsErrorBody(reply.body)) {
        net::ClassifyErrorText(std::string_view(reply.body).substr(5));
    }
    net::SplitFields(reply.body, net::FIELD_SEP);
    net::SplitFields(reply.body, net::RECORD_SEP);

    ResultTable table;
    const search::DecodeResult decoded = search::DecodeResultRows(table, reply.body);
    FUZZ_CHECK(decoded.added == table.AllRows().size());
    for (const ResultTable::Row row : table.AllRows()) {
        if (const auto info = MakeItemInfo(table, row)) {
            ShownCheatCount(*info);
            CheatImageIndex(*info);
        }
        for (int column = 0; column < 8; ++column) {
            ColumnImageIndex(table, row, column);
        }
    }
    auto order = table.AllRows();
    table.SortRows(order, ResultSort::RegDateThenLinkIdDesc);
    ParseListPrice(reply.body);
    ParseCheatCount(reply.body);

    std::string error;
    if (const auto categories = search::ParseCategories(reply.body, error)) {
        const search::ComboList top = search::FillCategoryCombo(*categories, "0");
        for (const std::string& value : top.values) {
            search::FillCategoryCombo(*categories, value);
        }
    }
    search::SplitStringList(reply.body, ',');
    return 0;
}
