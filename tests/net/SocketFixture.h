#pragma once

// The fixture of the TplSocket tests: a fresh settings store, the two
// well-known ports redirected to whatever a test chooses (refused by
// default), and every dialled port recorded.

#include "core/common/Settings.h"
#include "core/net/Protocol.h"
#include "core/net/TplSocket.h"
#include "support/ScriptedPeer.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace pelorin::test {

inline constexpr int kShortMs = 300;

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pelorin-socket-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("PELORIN_CONFIG_DIR", dir_.c_str(), 1);
        for (const char* v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        SetSettingsBackend(nullptr);
        refused_ = ClosedLoopbackPort();
        Route(refused_, refused_);
    }
    void TearDown() override {
        net::SetServerPortMapForTesting(nullptr);
        unsetenv("PELORIN_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Where 50147 and 80 lead; any other port leads to a refused one.
    void Route(int port50147, int port80) {
        net::SetServerPortMapForTesting([this, port50147, port80](int port) {
            std::lock_guard lock(m_);
            attempts_.push_back(port);
            if (port == net::kDefaultServerPort)
                return port50147;
            if (port == net::kFallbackServerPort)
                return port80;
            return refused_;
        });
    }
    std::vector<int> Attempts() {
        std::lock_guard lock(m_);
        return attempts_;
    }

    std::filesystem::path dir_;
    int refused_ = 0;
    std::mutex m_;
    std::vector<int> attempts_;
};

} // namespace pelorin::test
