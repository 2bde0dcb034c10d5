#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelorind::member {

// What one node remembers of the shared sessions it has found live, so that
// a member scanning every ten seconds costs the database one statement (its
// hits) instead of three: the session is then answered from memory and its
// sliding time written behind, once a minute as before.
//
// The database stays the authority. A session is remembered only for a few
// minutes after the database last confirmed it, and only while this node
// hears the others: an account deleted on another node is announced, and
// everything is forgotten when the link to the other nodes was lost or
// opened again meanwhile (its epoch changed), since messages may have gone
// missing.
class SessionMemory {
public:
    static constexpr std::int64_t kTouchEverySeconds = 60; // sliding time written
    static constexpr std::int64_t kTrustSeconds = 300;     // then asked again

    // A session to write behind: its member, its address.
    using Key = std::pair<std::string, std::string>;

    // The member, when its session at the address is remembered and still
    // trusted. One whose sliding time is due joins the due list (once).
    // linkEpoch is 0 while this node does not hear the others.
    std::optional<std::string> RecallByEmail(std::string_view email, std::string_view address,
                                             std::int64_t now, std::uint64_t linkEpoch);
    bool Recall(std::string_view memberId, std::string_view address, std::int64_t now,
                std::uint64_t linkEpoch);

    // Taken before asking the database; a Forget meanwhile makes the answer
    // too old to remember.
    std::uint64_t Generation() const;
    // The database found the session live, last used then (email may be
    // empty when the request named the member by identifier).
    void Remember(const std::string& memberId, std::string_view email, std::string_view address,
                  std::int64_t lastUsed, std::int64_t now, std::uint64_t linkEpoch,
                  std::uint64_t generation);
    // Every session of the member (account deleted, here or elsewhere).
    void Forget(std::string_view memberId);
    // One session, which the database no longer has.
    void ForgetSession(std::string_view memberId, std::string_view address);

    // The sessions whose sliding time is due, handed over once each.
    std::vector<Key> TakeDue();
    // The write-behind's outcome: written then, or not written (the session
    // is asked of the database again once it is no longer trusted).
    void Written(const Key& session, std::int64_t now);
    void NotWritten(const Key& session);

private:
    struct Seen {
        std::int64_t lastUsed = 0;  // as written in the database
        std::int64_t checkedAt = 0; // when the database last said so
        bool due = false;
    };
    std::optional<std::string> RecallLocked(const std::string& memberId, std::string_view address,
                                            std::int64_t now, std::uint64_t linkEpoch);
    bool EpochHoldsLocked(std::uint64_t linkEpoch);

    mutable std::mutex mutex_;
    std::uint64_t epoch_ = 0;
    std::uint64_t generation_ = 0;
    std::map<Key, Seen, std::less<>> sessions_;
    std::map<Key, std::string, std::less<>> members_; // (lower-case e-mail, address) -> member
    std::vector<Key> due_;
};

} // namespace pelorind::member
