#pragma once

// Building SN00 requests and reading their rows in the wire tests.
#include "core/common/Cp949.h"
#include "core/net/Protocol.h"
#include "support/WireClient.h"

#include <map>
#include <string>
#include <vector>

namespace pelorind::wiretest {

// The 22 fields of a search as the client sends them with the controls as
// they open (all categories, all kinds, seven days, fraud reports included).
inline std::vector<std::string> SearchFields(const std::string& keywordUtf8,
                                             std::map<std::size_t, std::string> changes = {}) {
    std::vector<std::string> f = {
        "0", "0", "0", "",  "",  "",  "1",  "100", "",  "", "0", pelorin::K(keywordUtf8),
        "3", "3", "3", "3", "3", "0", "30", "1",   "0", "0"};
    for (auto& [index, value] : changes) {
        f[index] = value;
    }
    return f;
}

inline std::vector<std::vector<std::string>> Rows(const std::string& page) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : pelorin::net::SplitFields(page, pelorin::net::RECORD_SEP)) {
        rows.push_back(pelorin::net::SplitFields(row, pelorin::net::FIELD_SEP));
    }
    return rows;
}

inline const std::vector<std::string> kSearchEnds = {"_PLEND_", "DENYKEYWORD"};

} // namespace pelorind::wiretest
