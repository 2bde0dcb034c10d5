/*
 * Indexes saved searches by keyword and matches each listing against them. Add turns conditions
 * into a Rule with parsed numbers, and rules with the same word set share one Pattern, filed in
 * index_ under the key of its longest word. Match builds every single-character and adjacent-pair
 * key of the folded subject and verifies only the patterns filed under those keys. It then runs
 * Accepts on each rule of a verified pattern, which also consults the member's market lists. All
 * four maps change only under the exclusive lock.
 */
#include "server/watch/WatchMatcher.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace pelorind::watch {
namespace {

constexpr int kAll = 3; // "all" value of the five kind conditions

// Empty or non-numeric text gives the fallback, so an unset kind condition becomes kAll and an
// unset rank or term becomes 0.
int ToInt(std::string_view text, int fallback) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

std::int64_t ToInt64(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::uint32_t Key(const FoldedText& word) {
    // Must agree with the keys Match builds: a one-character word keys by itself, a longer one by
    // its first two characters packed high and low, so the key always occurs among a subject's
    // keys when the word does.
    return word.size() == 1 ? word[0] : (std::uint32_t{word[0]} << 16) | word[1];
}

std::optional<std::int64_t> DefaultCategory(std::string_view id) {
    const auto value = ToInt64(id);
    return value == 0 ? std::nullopt : std::optional<std::int64_t>(value);
}

bool KindMatches(int wanted, int actual) {
    return wanted == kAll || wanted == actual;
}

// A listing's dealing kind is a bit set (1 direct, 2 parcel), so one that
// offers both matches either wish.
bool DealingMatches(int wanted, int actual) {
    // Example: wanted 1 against a listing with 3 gives 3 & 1 = 1, a match; wanted 2 against a
    // listing with 1 gives 0, no match.
    return wanted == kAll || (actual & wanted) != 0;
}

} // namespace

struct WatchMatcher::Rule {
    std::int32_t watchId = 0;
    std::string memberId;
    Pattern* pattern = nullptr;
    std::optional<std::int64_t> category1;
    std::optional<std::int64_t> category2;
    std::int64_t priceFrom = 0;
    std::int64_t priceTo = 0; // 0: no upper bound
    bool priceStated = false;
    int dealingKind = kAll;
    int sellerKind = kAll;
    int itemKind = kAll;
    int safeDealingKind = kAll;
    int loginKind = kAll;
    int marketRank = 0; // 0: any
    int termDays = 0;   // 0: any age
    bool excludeCheat = false;
    bool assignedOnly = false;
};

struct WatchMatcher::Pattern {
    std::string key;
    std::uint32_t indexKey = 0;
    std::vector<FoldedText> words;
    std::vector<Rule*> rules;

    // Every word must occur somewhere in the subject, in any order, so the subject must be folded
    // the same way as the words.
    bool FoundIn(const FoldedText& subject) const {
        return std::all_of(words.begin(), words.end(),
                           [&](const FoldedText& w) { return Contains(subject, w); });
    }
};

struct WatchMatcher::MemberMarkets {
    std::unordered_set<std::int64_t> assigned;
    std::unordered_set<std::int64_t> excluded;
};

WatchMatcher::WatchMatcher(CategoryResolver resolver)
    : resolver_(resolver ? std::move(resolver) : CategoryResolver(DefaultCategory)) {
}

WatchMatcher::~WatchMatcher() = default;

void WatchMatcher::Add(std::int32_t watchId, const std::string& memberId,
                       const WatchConditions& c) {
    auto words = KeywordWords(c.keyword);
    if (words.empty()) {
        return;
    }
    auto rule = std::make_unique<Rule>();
    rule->watchId = watchId;
    rule->memberId = memberId;
    rule->category1 = resolver_(c.category1Id);
    // A second-level category counts only below a chosen first level; with category1 empty, both
    // levels are ignored.
    rule->category2 = rule->category1 ? resolver_(c.category2Id) : std::nullopt;
    rule->priceFrom = ToInt64(c.priceFrom);
    rule->priceTo = ToInt64(c.priceTo);
    rule->priceStated = c.priceStated == "1";
    rule->dealingKind = ToInt(c.dealingKind, kAll);
    rule->sellerKind = ToInt(c.sellerKind, kAll);
    rule->itemKind = ToInt(c.itemKind, kAll);
    rule->safeDealingKind = ToInt(c.safeDealingKind, kAll);
    rule->loginKind = ToInt(c.loginKind, kAll);
    rule->marketRank = ToInt(c.marketRank, 0);
    rule->termDays = ToInt(c.searchTerm, 0);
    // The cheat filter is on only for "0"; "1" and an empty value accept listings with cheat
    // reports.
    rule->excludeCheat = c.theCheat == "0";
    rule->assignedOnly = c.assignedOnly == "1";

    // Sorting makes the key independent of word order: "red bike" and "bike red" both give "bike
    // red " and share one Pattern.
    std::sort(words.begin(), words.end());
    std::string key;
    for (const auto& w : words) {
        key.append(w).push_back(' ');
    }

    std::unique_lock lock(mutex_);
    // Detaching first turns Add into a replace for an existing watchId, and it can free the old
    // pattern before the new one is looked up.
    DetachLocked(watchId);
    auto& pattern = patterns_[key];
    if (!pattern) {
        pattern = std::make_unique<Pattern>();
        pattern->key = key;
        for (const auto& w : words) {
            pattern->words.push_back(FoldText(w));
        }
        // The longest word has the most selective leading pair.
        const auto& longest = *std::max_element(
            pattern->words.begin(), pattern->words.end(),
            [](const FoldedText& a, const FoldedText& b) { return a.size() < b.size(); });
        pattern->indexKey = Key(longest);
        index_[pattern->indexKey].push_back(pattern.get());
    }
    rule->pattern = pattern.get();
    pattern->rules.push_back(rule.get());
    rules_[watchId] = std::move(rule);
}

void WatchMatcher::DetachLocked(std::int32_t watchId) {
    auto it = rules_.find(watchId);
    if (it == rules_.end()) {
        return;
    }
    Pattern* pattern = it->second->pattern;
    // A pattern lives only while some rule points to it. When the last rule leaves, the pattern is
    // removed from its index bucket, an emptied bucket is dropped, and the pattern is erased from
    // patterns_.
    std::erase(pattern->rules, it->second.get());
    rules_.erase(it);
    if (!pattern->rules.empty()) {
        return;
    }
    auto& bucket = index_[pattern->indexKey];
    std::erase(bucket, pattern);
    if (bucket.empty()) {
        index_.erase(pattern->indexKey);
    }
    patterns_.erase(pattern->key);
}

void WatchMatcher::Remove(std::int32_t watchId) {
    std::unique_lock lock(mutex_);
    DetachLocked(watchId);
}

void WatchMatcher::RemoveMember(const std::string& memberId) {
    std::unique_lock lock(mutex_);
    // Ids are collected first because DetachLocked erases from rules_, which would break iteration
    // over it.
    std::vector<std::int32_t> ids;
    for (const auto& [id, rule] : rules_) {
        if (rule->memberId == memberId) {
            ids.push_back(id);
        }
    }
    for (auto id : ids) {
        DetachLocked(id);
    }
    // Market lists go too, so a member brought back later needs SetMarkets called again.
    markets_.erase(memberId);
}

void WatchMatcher::SetMarkets(const std::string& memberId, std::vector<std::int64_t> assigned,
                              std::vector<std::int64_t> excluded) {
    std::unique_lock lock(mutex_);
    auto& markets = markets_[memberId];
    markets.assigned = {assigned.begin(), assigned.end()};
    markets.excluded = {excluded.begin(), excluded.end()};
}

bool WatchMatcher::Accepts(const Rule& r, const ListingFacts& l, std::int64_t now) const {
    if ((r.category1 && *r.category1 != l.category1) ||
        (r.category2 && *r.category2 != l.category2)) {
        return false;
    }
    // As the search has it: a listing without a price counts as price 0.
    const std::int64_t price = l.price.value_or(0);
    // Example: priceFrom 1000 with priceTo 0 accepts 5000, since 0 means no upper bound.
    // priceStated rejects a listing with no price, because that counts as 0 here.
    if ((r.priceStated && price <= 0) || (r.priceFrom > 0 && price < r.priceFrom) ||
        (r.priceTo > 0 && price > r.priceTo)) {
        return false;
    }
    if (!DealingMatches(r.dealingKind, l.dealingKind) || !KindMatches(r.sellerKind, l.sellerKind) ||
        !KindMatches(r.itemKind, l.itemKind) ||
        !KindMatches(r.safeDealingKind, l.safeDealingKind) ||
        !KindMatches(r.loginKind, l.loginKind)) {
        return false;
    }
    // Lower ranks are better: a wish of 2 accepts ranks 1 and 2 and rejects 3.
    if (r.marketRank > 0 && l.marketRank > r.marketRank) {
        return false;
    }
    // Example: termDays 7 rejects a listing registered more than 604800 seconds before now.
    if (r.termDays > 0 && l.regTime < now - std::int64_t{r.termDays} * 86400) {
        return false;
    }
    if (r.excludeCheat && l.cheatCount > 0) {
        return false;
    }
    auto markets = markets_.find(r.memberId);
    if (markets != markets_.end() && markets->second.excluded.contains(l.marketId)) {
        return false;
    }
    // assignedOnly with no market entry for the member rejects every listing.
    if (r.assignedOnly &&
        (markets == markets_.end() || !markets->second.assigned.contains(l.marketId))) {
        return false;
    }
    return true;
}

std::vector<WatchHit> WatchMatcher::Match(const ListingFacts& listing, std::int64_t now) const {
    // Example: a folded subject abc gives the keys a, b, c, ab and bc.
    const FoldedText subject = FoldText(listing.subject);
    std::vector<std::uint32_t> keys;
    keys.reserve(subject.size() * 2);
    for (std::size_t i = 0; i < subject.size(); ++i) {
        keys.push_back(subject[i]);
        if (i + 1 < subject.size()) {
            keys.push_back((std::uint32_t{subject[i]} << 16) | subject[i + 1]);
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<WatchHit> hits;
    // The lock is taken only after folding and keying, so that work does not hold up Add or
    // Remove.
    std::shared_lock lock(mutex_);
    // Each pattern sits in exactly one bucket and keys are unique, so no
    // pattern is verified twice.
    for (auto key : keys) {
        auto bucket = index_.find(key);
        if (bucket == index_.end()) {
            continue;
        }
        for (const Pattern* pattern : bucket->second) {
            if (!pattern->FoundIn(subject)) {
                continue;
            }
            for (const Rule* rule : pattern->rules) {
                if (Accepts(*rule, listing, now)) {
                    // One hit per accepting rule, so a member with two matching watches gets two
                    // hits.
                    hits.push_back({rule->memberId, rule->watchId});
                }
            }
        }
    }
    return hits;
}

std::size_t WatchMatcher::WatchCount() const {
    std::shared_lock lock(mutex_);
    return rules_.size();
}

std::size_t WatchMatcher::PatternCount() const {
    std::shared_lock lock(mutex_);
    return patterns_.size();
}

} // namespace pelorind::watch
