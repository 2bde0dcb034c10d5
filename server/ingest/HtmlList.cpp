/*
 * Reads a market's list page into feed items with a small CSS-like selector engine over the Gumbo
 * parse tree. ParseSelector turns each configured selector into steps. FindAll walks the tree
 * depth first and keeps the elements that MatchesUpwards accepts by checking their ancestors
 * against the earlier steps. ReadHtmlList collects the item elements; inside each it finds the
 * first subject, link and optional price element, takes their text or href, and resolves the link
 * against the source url. Entries that lack a subject or a link are counted as broken and dropped.
 */
#include "server/ingest/FeedItems.h"

#include <cctype>
#include <gumbo.h>
#include <memory>
#include <optional>

namespace pelorind::ingest {
namespace {

// One step of a selector: tag, #id, .classes and [attributes], reached from
// the step before as a descendant or (">") a child.
struct Step {
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    std::vector<std::string> attributes;
    bool child = false;
};
using Selector = std::vector<Step>;

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

// nullopt for anything outside the supported forms.
std::optional<Selector> ParseSelector(std::string_view text) {
    Selector selector;
    bool child = false;
    std::size_t i = 0;
    // Spaces separate descendant steps and '>' marks the next step as a child, so "ul.list > li"
    // gives two steps, the second with child set.
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (text[i] == '>') {
            child = true;
            ++i;
            continue;
        }
        Step step;
        step.child = child;
        child = false;
        auto name = [&] {
            const std::size_t start = i;
            while (i < text.size() && IsNameChar(text[i])) {
                ++i;
            }
            return std::string(text.substr(start, i - start));
        };
        // A step starts with a tag name or directly with '#', '.' or '['; any other leading
        // character gives an empty tag, which rejects the whole selector.
        if (text[i] != '#' && text[i] != '.' && text[i] != '[') {
            step.tag = name();
            if (step.tag.empty()) {
                return std::nullopt;
            }
        }
        while (i < text.size() && text[i] != ' ' && text[i] != '>') {
            const char kind = text[i++];
            // [name] tests only that the attribute exists; a form such as [href=x] fails, because
            // '=' ends the name and no ']' follows it.
            if (kind == '[') {
                step.attributes.push_back(name());
                if (i >= text.size() || text[i] != ']') {
                    return std::nullopt;
                }
                ++i;
                continue;
            }
            std::string n = name();
            // Any other character inside a step, such as the ':' of a pseudo-class, makes the
            // selector unsupported.
            if (n.empty() || (kind != '#' && kind != '.')) {
                return std::nullopt;
            }
            (kind == '#' ? step.id : step.classes.emplace_back()) = std::move(n);
        }
        selector.push_back(std::move(step));
    }
    // A selector of only blanks, or one ending in '>' with no step after it, is rejected.
    if (selector.empty() || child) {
        return std::nullopt;
    }
    return selector;
}

std::string_view Attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a != nullptr ? std::string_view(a->value) : std::string_view();
}

// Compares each space-separated token of the class attribute with cls exactly; doubled spaces give
// empty tokens, which never match.
bool HasClass(const GumboNode* node, const std::string& cls) {
    const std::string_view all = Attribute(node, "class");
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find(' ', start), all.size());
        if (all.substr(start, end - start) == cls) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool Matches(const GumboNode* node, const Step& step) {
    if (node->type != GUMBO_NODE_ELEMENT) {
        return false;
    }
    // Gumbo's normalized tag names are lowercase, so a selector's tag must be written in lowercase
    // to match.
    if (!step.tag.empty() && step.tag != "*" &&
        step.tag != gumbo_normalized_tagname(node->v.element.tag)) {
        return false;
    }
    if (!step.id.empty() && Attribute(node, "id") != step.id) {
        return false;
    }
    for (const std::string& cls : step.classes) {
        if (!HasClass(node, cls)) {
            return false;
        }
    }
    for (const std::string& attribute : step.attributes) {
        if (gumbo_get_attribute(&node->v.element.attributes, attribute.c_str()) == nullptr) {
            return false;
        }
    }
    return true;
}

// Whether node matches the selector's steps up to last, looking upwards
// from node but not above scope.
bool MatchesUpwards(const GumboNode* node, const Selector& s, std::size_t last,
                    const GumboNode* scope) {
    // Every ancestor is tried as the match for the step before, with backtracking on failure. For
    // a child step the loop gives up after the direct parent, so with "div > a" an a matches only
    // when its parent is a div. The scope node and anything above it are never tried.
    if (!Matches(node, s[last])) {
        return false;
    }
    if (last == 0) {
        return true;
    }
    for (const GumboNode* up = node->parent; up != nullptr && up != scope; up = up->parent) {
        if (MatchesUpwards(up, s, last - 1, scope)) {
            return true;
        }
        if (s[last].child) {
            return false;
        }
    }
    return false;
}

void FindAll(const GumboNode* node, const Selector& s, const GumboNode* scope,
             std::vector<const GumboNode*>& out, std::size_t max) {
    // The walk stops adding once max nodes are found, and it goes in document order, so the
    // results come in page order.
    if (node->type != GUMBO_NODE_ELEMENT || out.size() >= max) {
        return;
    }
    // scope itself is never a result; at the top level scope is null, so any element of the
    // document can match.
    if (node != scope && MatchesUpwards(node, s, s.size() - 1, scope)) {
        out.push_back(node);
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        FindAll(static_cast<const GumboNode*>(children.data[i]), s, scope, out, max);
    }
}

const GumboNode* FindFirst(const GumboNode* scope, const Selector& s) {
    std::vector<const GumboNode*> found;
    // A max of 1 keeps only the first match below scope in document order.
    FindAll(scope, s, scope, found, 1);
    return found.empty() ? nullptr : found.front();
}

// Joins the text of all descendants except script and style. A space follows each child so that
// words in neighbouring elements stay apart, which leaves extra blanks in the result.
void AppendText(const GumboNode* node, std::string& out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
        out += node->v.text.text;
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag == GUMBO_TAG_SCRIPT ||
        node->v.element.tag == GUMBO_TAG_STYLE) {
        return;
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        AppendText(static_cast<const GumboNode*>(children.data[i]), out);
        out.push_back(' ');
    }
}

std::string TextOf(const GumboNode* node) {
    std::string out;
    if (node != nullptr) {
        AppendText(node, out);
    }
    return out;
}

std::string LinkOf(const GumboNode* node) {
    if (node == nullptr) {
        return {};
    }
    // The matched element's own href wins; otherwise the first a with an href beneath it is used,
    // so a link selector may point at a wrapper.
    if (const std::string_view href = Attribute(node, "href"); !href.empty()) {
        return std::string(href);
    }
    // Parsed once; the literal gives one step with tag a and the attribute href.
    static const Selector anyLink = *ParseSelector("a[href]");
    const GumboNode* a = FindFirst(node, anyLink);
    return a != nullptr ? std::string(Attribute(a, "href")) : std::string();
}

} // namespace

FeedRead ReadHtmlList(std::string_view html, const SourceConfig& source) {
    FeedRead read;
    const auto item = ParseSelector(source.selectors.item);
    const auto subject = ParseSelector(source.selectors.subject);
    const auto link = ParseSelector(source.selectors.link);
    // Price is optional: an empty price selector means no price, while a non-empty one that does
    // not parse is an error like the others.
    const auto price = source.selectors.price.empty() ? std::optional<Selector>()
                                                      : ParseSelector(source.selectors.price);
    if (!item || !subject || !link || (!source.selectors.price.empty() && !price)) {
        read.error = "a selector uses a form that is not supported";
        return read;
    }
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> doc(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    std::vector<const GumboNode*> entries;
    // Scope is null so that the steps may match from the document root. maxItems caps the entries
    // gathered before any is checked, so broken entries also count against the limit.
    FindAll(doc->root, *item, nullptr, entries, source.maxItems);
    for (const GumboNode* entry : entries) {
        FeedItem it;
        it.subject = TextOf(FindFirst(entry, *subject));
        const std::string href = LinkOf(FindFirst(entry, *link));
        // An empty href stays empty, so the entry is counted as broken below; a link that cannot
        // be resolved also becomes empty.
        it.url = href.empty() ? href : ResolveUrl(source.url, href);
        if (price) {
            it.price = TextOf(FindFirst(entry, *price));
        }
        // A subject of only whitespace counts as missing; when both the subject and the link are
        // missing, the reason names the link.
        if (it.subject.find_first_not_of(" \t\r\n") == std::string::npos || it.url.empty()) {
            ++read.broken;
            if (read.brokenWhy.empty()) {
                read.brokenWhy =
                    it.url.empty() ? "an entry without a link" : "an entry without a subject";
            }
            continue;
        }
        // The resolved link serves as the item's id.
        it.id = it.url;
        read.items.push_back(std::move(it));
    }
    return read;
}

} // namespace pelorind::ingest
