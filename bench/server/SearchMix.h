#pragma once

// What the server benchmarks share: the SN00 searches they run (the 22
// fields of each, a keyword of the sample world's goods with a few
// conditions) and the percentile of their timings.

#include "core/common/Cp949.h"
#include "server/core/ServerConfig.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::bench {

// The server the search benchmarks run: the default world of 200,000
// listings in DIR, TCP on a free loopback port, no web host.
inline pelorind::ServerConfig SearchServerConfig(const std::filesystem::path& dir) {
    pelorind::ServerConfig config;
    config.dataDir = dir;
    config.releaseDir = dir / "release";
    config.publicHost = "127.0.0.1";
    config.tcpPort = 0;
    config.httpPort = -1;
    config.listings = 200000;
    return config;
}

inline std::vector<std::vector<std::string>> QueryMix() {
    auto fields = [](const char* keyword, std::vector<std::pair<int, std::string>> changes = {}) {
        std::vector<std::string> f = {"0", "0", "0",  "",         "",  "",  "1", "100",
                                      "",  "",  "0",  K(keyword), "3", "3", "3", "3",
                                      "3", "0", "30", "1",        "0", "0"};
        for (auto& [i, v] : changes) {
            f[static_cast<std::size_t>(i)] = v;
        }
        return f;
    };
    return {
        fields("아이폰"),
        fields("갤럭시 S22"),
        fields("의자"),
        fields("노트북"),
        fields("골프"),
        fields("자전거", {{8, "100000"}}),
        fields("유모차"),
        fields("카메라 렌즈"),
        fields("텐트", {{18, "7"}}),
        fields("맥북 프로"),
        fields("레고"),
        fields("닌텐도 스위치", {{10, "1"}}),
        fields("냉장고", {{6, "2"}, {7, "204"}}),
        fields("판매", {{17, "2"}}),
        fields("기부물품", {{0, "3"}}),
        fields("에어팟"),
    };
}

// The p-quantile (0..1) of the values, nearest rank; 0 for none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace pelorin::bench
