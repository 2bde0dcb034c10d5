#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorind::member {

// Sessions and failed logins kept where several server nodes see them (the
// database), instead of in one table's memory.
class SharedSessionStore {
public:
    virtual ~SharedSessionStore() = default;
    virtual void Open(std::string_view memberId, std::string_view address) = 0;
    virtual bool Touch(std::string_view memberId, std::string_view address) = 0;
    // The member of an e-mail address, when it has a live session at the
    // address (the window slides on): both in one look-up.
    virtual std::optional<std::string> TouchByEmail(std::string_view email,
                                                    std::string_view address) = 0;
    virtual void CloseMember(std::string_view memberId) = 0;
    virtual std::vector<std::string> MembersAt(std::string_view address) = 0;
    virtual bool LoginBlocked(std::string_view address) = 0;
    virtual void RecordFailure(std::string_view address) = 0;
    virtual std::size_t SessionCount() = 0;
};

// Who may act for a member. The protocol names the member in later requests
// by e-mail or identifier alone, so a request is honoured only from an
// address where that member logged in recently; every honoured request
// slides the window on. Failed credential checks are counted per address and
// an address with too many is refused for a while.
class SessionTable {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    struct Options {
        std::chrono::seconds idleWindow{std::chrono::hours(12)};
        int maxFailures = 10; // failed credential checks per address ...
        std::chrono::seconds failureWindow{std::chrono::minutes(15)}; // ... within this
    };

    explicit SessionTable(Options options, Now now = Clock::now);

    void Open(std::string_view memberId, std::string_view address);
    // True, and the window slides on, when the member has a live session at
    // the address.
    bool Touch(std::string_view memberId, std::string_view address);
    void CloseMember(std::string_view memberId);                  // account deleted
    std::vector<std::string> MembersAt(std::string_view address); // live sessions only

    bool LoginBlocked(std::string_view address);
    void RecordFailure(std::string_view address);

    std::size_t SessionCount();

    // From now on every session and failure lives in the store (several
    // nodes over one database); Snapshot and Restore then have nothing to do.
    void ShareThrough(std::unique_ptr<SharedSessionStore> store) { shared_ = std::move(store); }
    bool Shared() const { return shared_ != nullptr; }
    SharedSessionStore* SharedStore() const { return shared_.get(); }
    const Options& GetOptions() const { return options_; }

    // Live sessions with how long each has been idle, for keeping them over a
    // restart; Restore puts them back with that idle time.
    struct Saved {
        std::string memberId;
        std::string address;
        std::int64_t idleSeconds = 0;
    };
    std::vector<Saved> Snapshot();
    void Restore(const std::vector<Saved>& sessions);

private:
    struct Failures {
        Clock::time_point first;
        int count = 0;
    };
    void PruneLocked(Clock::time_point now);

    const Options options_;
    const Now now_;
    std::mutex mutex_;
    // member id -> (address -> last use)
    std::map<std::string, std::map<std::string, Clock::time_point, std::less<>>, std::less<>>
        sessions_;
    std::map<std::string, Failures, std::less<>> failures_;
    Clock::time_point lastPrune_{};
    std::unique_ptr<SharedSessionStore> shared_;
};

} // namespace pelorind::member
