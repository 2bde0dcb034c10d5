/*
 * Keeps, per node, the (member, address) sessions the database recently confirmed, with a
 * lower-cased e-mail index into them, all under one mutex. Every recall and Remember checks the
 * link epoch first and empties everything when it is 0 or has changed. Remember stores only while
 * the generation taken before the database query is still current, and Forget and ForgetSession
 * bump it. A recall that finds a session's sliding time due puts its key on due_, which TakeDue
 * hands out and Written or NotWritten settle.
 */
#include "server/member/SessionMemory.h"

#include "core/common/Cp949.h"

namespace pelorind::member {
namespace {

// E-mail addresses are matched without regard to letter case, as the
// members table does.
SessionMemory::Key EmailKey(std::string_view email, std::string_view address) {
    return {pelorin::Cp949Lower(email), std::string(address)};
}

} // namespace

// Epoch 0 never holds, so while the link is down every call clears and nothing is kept.
bool SessionMemory::EpochHoldsLocked(std::uint64_t linkEpoch) {
    if (linkEpoch != 0 && linkEpoch == epoch_) {
        return true;
    }
    sessions_.clear();
    members_.clear();
    due_.clear();
    epoch_ = linkEpoch;
    return false;
}

std::optional<std::string> SessionMemory::RecallLocked(const std::string& memberId,
                                                       std::string_view address, std::int64_t now,
                                                       std::uint64_t linkEpoch) {
    if (!EpochHoldsLocked(linkEpoch)) {
        return std::nullopt;
    }
    const auto it = sessions_.find(Key{memberId, std::string(address)});
    if (it == sessions_.end()) {
        return std::nullopt;
    }
    // E.g. checkedAt 1000: trusted through now 1299, dropped at 1300 (kTrustSeconds 300) and then
    // asked of the database again.
    Seen& seen = it->second;
    // A clock that went back is not trusted either.
    if (now < seen.checkedAt || now - seen.checkedAt >= kTrustSeconds) {
        sessions_.erase(it);
        return std::nullopt;
    }
    // The due flag keeps a session on due_ at most once until Written or NotWritten clears it;
    // with lastUsed 1000 it becomes due at now 1060.
    if (!seen.due && now - seen.lastUsed >= kTouchEverySeconds) {
        seen.due = true;
        due_.push_back(it->first);
    }
    return memberId;
}

std::optional<std::string> SessionMemory::RecallByEmail(std::string_view email,
                                                        std::string_view address, std::int64_t now,
                                                        std::uint64_t linkEpoch) {
    std::lock_guard lock(mutex_);
    const auto it = members_.find(EmailKey(email, address));
    if (it == members_.end()) {
        // Checked on a miss too, so an epoch change still clears everything.
        EpochHoldsLocked(linkEpoch);
        return std::nullopt;
    }
    // Copied because RecallLocked may clear members_, which would leave a reference into it
    // dangling.
    const std::string memberId = it->second;
    return RecallLocked(memberId, address, now, linkEpoch);
}

bool SessionMemory::Recall(std::string_view memberId, std::string_view address, std::int64_t now,
                           std::uint64_t linkEpoch) {
    std::lock_guard lock(mutex_);
    return RecallLocked(std::string(memberId), address, now, linkEpoch).has_value();
}

std::uint64_t SessionMemory::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void SessionMemory::Remember(const std::string& memberId, std::string_view email,
                             std::string_view address, std::int64_t lastUsed, std::int64_t now,
                             std::uint64_t linkEpoch, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    // A new epoch starts empty; what the database just said belongs to it.
    EpochHoldsLocked(linkEpoch);
    // E.g. Generation() returned 5 and a Forget then made it 6: the answer taken at 5 may predate
    // the deletion and is dropped.
    if (linkEpoch == 0 || generation != generation_) {
        return;
    }
    Seen& seen = sessions_[Key{memberId, std::string(address)}];
    // max keeps a later sliding time, already set by Written, over an older value from the
    // database.
    seen.lastUsed = std::max(seen.lastUsed, lastUsed);
    seen.checkedAt = now;
    if (!email.empty()) {
        members_[EmailKey(email, address)] = memberId;
    }
}

void SessionMemory::Forget(std::string_view memberId) {
    std::lock_guard lock(mutex_);
    ++generation_;
    std::erase_if(sessions_, [&](const auto& entry) { return entry.first.first == memberId; });
    std::erase_if(members_, [&](const auto& entry) { return entry.second == memberId; });
}

void SessionMemory::ForgetSession(std::string_view memberId, std::string_view address) {
    std::lock_guard lock(mutex_);
    ++generation_;
    // The e-mail entry stays; a later RecallByEmail reaches it, finds no session and misses.
    sessions_.erase(Key{std::string(memberId), std::string(address)});
}

std::vector<SessionMemory::Key> SessionMemory::TakeDue() {
    std::lock_guard lock(mutex_);
    return std::exchange(due_, {});
}

void SessionMemory::Written(const Key& session, std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (const auto it = sessions_.find(session); it != sessions_.end()) {
        it->second.lastUsed = now;
        it->second.checkedAt = now;
        it->second.due = false;
    }
}

void SessionMemory::NotWritten(const Key& session) {
    std::lock_guard lock(mutex_);
    if (const auto it = sessions_.find(session); it != sessions_.end()) {
        it->second.due = false;
    }
}

} // namespace pelorind::member
