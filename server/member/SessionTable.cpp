/*
 * Tracks, per member, the last use of each address it logged in from, and failed credential checks
 * per address, in maps under one mutex. Once a shared store is set, every method except Snapshot
 * and Restore forwards to it. A session is live while its idle time is at most idleWindow. Touch
 * drops an expired one it meets, and PruneLocked, run from Open and RecordFailure at most once a
 * minute, sweeps the rest. The clock comes through now_, so tests can move time.
 */
#include "server/member/SessionTable.h"

namespace pelorind::member {

// lastPrune_ starts at construction, so the first sweep waits a minute.
SessionTable::SessionTable(Options options, Now now)
    : options_(options), now_(std::move(now)), lastPrune_(now_()) {
}

void SessionTable::Open(std::string_view memberId, std::string_view address) {
    if (shared_) {
        return shared_->Open(memberId, address);
    }
    std::lock_guard lock(mutex_);
    const auto now = now_();
    PruneLocked(now);
    auto member = sessions_.find(memberId);
    if (member == sessions_.end()) {
        member = sessions_.emplace(std::string(memberId), decltype(sessions_)::mapped_type{}).first;
    }
    // A second login from the same address only resets its last use.
    member->second.insert_or_assign(std::string(address), now);
}

bool SessionTable::Touch(std::string_view memberId, std::string_view address) {
    if (shared_) {
        return shared_->Touch(memberId, address);
    }
    std::lock_guard lock(mutex_);
    const auto now = now_();
    auto member = sessions_.find(memberId);
    if (member == sessions_.end()) {
        return false;
    }
    auto session = member->second.find(address);
    if (session == member->second.end()) {
        return false;
    }
    // Strictly greater: a session idle exactly idleWindow still counts as live and slides on.
    if (now - session->second > options_.idleWindow) {
        member->second.erase(session);
        // An emptied member is removed so the outer map holds no member without sessions.
        if (member->second.empty()) {
            sessions_.erase(member);
        }
        return false;
    }
    session->second = now;
    return true;
}

void SessionTable::CloseMember(std::string_view memberId) {
    if (shared_) {
        return shared_->CloseMember(memberId);
    }
    std::lock_guard lock(mutex_);
    if (auto member = sessions_.find(memberId); member != sessions_.end()) {
        sessions_.erase(member);
    }
}

std::vector<std::string> SessionTable::MembersAt(std::string_view address) {
    if (shared_) {
        return shared_->MembersAt(address);
    }
    std::lock_guard lock(mutex_);
    const auto now = now_();
    std::vector<std::string> members;
    for (const auto& [member, addresses] : sessions_) {
        auto session = addresses.find(address);
        // Expired sessions are filtered out here but not erased.
        if (session != addresses.end() && now - session->second <= options_.idleWindow) {
            members.push_back(member);
        }
    }
    return members;
}

bool SessionTable::LoginBlocked(std::string_view address) {
    if (shared_) {
        return shared_->LoginBlocked(address);
    }
    std::lock_guard lock(mutex_);
    auto it = failures_.find(address);
    if (it == failures_.end()) {
        return false;
    }
    // Failures fall in a fixed window counted from the first one, not a sliding one; once it has
    // passed, the address is cleared.
    if (now_() - it->second.first > options_.failureWindow) {
        failures_.erase(it);
        return false;
    }
    // With maxFailures 10, the tenth failure within the window blocks the address until the window
    // from the first failure ends.
    return it->second.count >= options_.maxFailures;
}

void SessionTable::RecordFailure(std::string_view address) {
    if (shared_) {
        return shared_->RecordFailure(address);
    }
    std::lock_guard lock(mutex_);
    const auto now = now_();
    PruneLocked(now);
    auto it = failures_.find(address);
    // E.g. failures at 0, 5 and 16 minutes with a 15-minute window: the third starts a new count
    // of 1.
    if (it == failures_.end() || now - it->second.first > options_.failureWindow) {
        failures_.insert_or_assign(std::string(address), Failures{now, 1});
        return;
    }
    ++it->second.count;
}

// Counts stored entries, including expired ones not yet pruned.
std::size_t SessionTable::SessionCount() {
    if (shared_) {
        return shared_->SessionCount();
    }
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [member, addresses] : sessions_) {
        count += addresses.size();
    }
    return count;
}

std::vector<SessionTable::Saved> SessionTable::Snapshot() {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    std::vector<Saved> saved;
    for (const auto& [member, addresses] : sessions_) {
        for (const auto& [address, lastUse] : addresses) {
            if (now - lastUse <= options_.idleWindow) {
                // Idle time is truncated to whole seconds, so a restored session may come back up
                // to a second younger.
                saved.push_back(
                    {member, address,
                     std::chrono::duration_cast<std::chrono::seconds>(now - lastUse).count()});
            }
        }
    }
    return saved;
}

void SessionTable::Restore(const std::vector<Saved>& sessions) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    for (const auto& session : sessions) {
        // Negative or over-window idle times are skipped; a kept entry replaces any session
        // already held for that member and address.
        if (session.idleSeconds < 0 ||
            std::chrono::seconds(session.idleSeconds) > options_.idleWindow) {
            continue;
        }
        auto& addresses = sessions_[session.memberId];
        addresses.insert_or_assign(session.address,
                                   now - std::chrono::seconds(session.idleSeconds));
    }
}

// Expired entries would otherwise pile up from addresses never seen again.
void SessionTable::PruneLocked(Clock::time_point now) {
    if (now - lastPrune_ < std::chrono::minutes(1)) {
        return;
    }
    lastPrune_ = now;
    for (auto member = sessions_.begin(); member != sessions_.end();) {
        auto& addresses = member->second;
        std::erase_if(addresses,
                      [&](const auto& entry) { return now - entry.second > options_.idleWindow; });
        member = addresses.empty() ? sessions_.erase(member) : std::next(member);
    }
    std::erase_if(failures_, [&](const auto& entry) {
        return now - entry.second.first > options_.failureWindow;
    });
}

} // namespace pelorind::member
