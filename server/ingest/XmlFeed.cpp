/*
 * Turns an RSS or Atom document into FeedRead items using expat's callback parser. Read registers
 * the static Start, End and Chars callbacks, with the reader itself as user data. Start opens an
 * item on an item or entry tag and names the current child field, Chars gathers that field's text,
 * and End hands the text to Field. The item's own end tag calls Finish, which either keeps the
 * item or counts it as broken. Parsing stops early on an entity declaration or once maxItems items
 * are kept, and Read moves read_ out, so one reader serves a single call.
 */
#include "server/ingest/FeedItems.h"
#include "server/ingest/PushedLine.h"

#include <ctime>
#include <expat.h>
#include <memory>

namespace pelorind::ingest {
namespace {

// Collects RSS <item> and Atom <entry> elements, whichever the document has.
class XmlFeedReader {
public:
    explicit XmlFeedReader(std::size_t maxItems) : maxItems_(maxItems) {}

    FeedRead Read(std::string_view xml) {
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate("UTF-8"), &XML_ParserFree);
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Start, &End);
        XML_SetCharacterDataHandler(parser_, &Chars);
        // No entity is ever declared by a feed worth reading: refusing every
        // declaration stops expansion bombs before they grow.
        XML_SetEntityDeclHandler(parser_, &EntityDecl);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        // XML_StopParser also makes XML_Parse return an error. So expat's message is written only
        // when neither EntityDecl, which already set its own error, nor a full item list stopped
        // the parse.
        if (XML_Parse(parser_, xml.data(), static_cast<int>(xml.size()), XML_TRUE) ==
                XML_STATUS_ERROR &&
            read_.error.empty() && !full_) {
            read_.error = std::string("not a well-formed feed: ") +
                          XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
                          std::to_string(XML_GetCurrentLineNumber(parser_));
        }
        return std::move(read_);
    }

private:
    static XmlFeedReader& Self(void* data) { return *static_cast<XmlFeedReader*>(data); }

    static void EntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*) {
        XmlFeedReader& self = Self(data);
        self.read_.error = "entity declarations are refused";
        XML_StopParser(self.parser_, XML_FALSE);
    }

    static void Start(void* data, const XML_Char* name, const XML_Char** attrs) {
        XmlFeedReader& self = Self(data);
        const std::string_view n = LocalName(name);
        if (n == "item" || n == "entry") {
            self.inItem_ = true;
            // Each item starts empty, and the link rank is reset so the new entry's links compete
            // afresh.
            self.item_ = {};
            self.atomLinkRank_ = 0;
        } else if (self.inItem_) {
            // Any element inside an item becomes the current field, and its text restarts from
            // empty. So text_ holds only what follows the latest start tag.
            self.field_ = std::string(n);
            self.text_.clear();
            if (n == "link" || n == "category") {
                self.Attributes(n, attrs);
            }
        }
    }

    static void End(void* data, const XML_Char* name) {
        XmlFeedReader& self = Self(data);
        const std::string_view n = LocalName(name);
        if (n == "item" || n == "entry") {
            self.inItem_ = false;
            self.Finish();
        } else if (self.inItem_) {
            self.Field(n);
            self.field_.clear();
        }
    }

    static void Chars(void* data, const XML_Char* text, int length) {
        XmlFeedReader& self = Self(data);
        // Text is kept only inside a named field. The size check comes before the append, so text_
        // can pass 64 KiB by at most one chunk.
        if (self.inItem_ && !self.field_.empty() && self.text_.size() < 64 * 1024) {
            self.text_.append(text, static_cast<std::size_t>(length));
        }
    }

    // Keeps the text after the last colon: "atom:link" gives "link", and a name without a colon is
    // returned whole, so prefixed and plain names are handled alike.
    static std::string_view LocalName(const XML_Char* name) {
        std::string_view n(name);
        const std::size_t colon = n.rfind(':');
        return colon == std::string_view::npos ? n : n.substr(colon + 1);
    }

    // Atom links: rel="alternate" (or none) is the listing's page.
    void Attributes(std::string_view element, const XML_Char** attrs) {
        std::string href, rel, term;
        for (int i = 0; attrs[i] != nullptr; i += 2) {
            const std::string_view key(attrs[i]);
            if (key == "href") {
                href = attrs[i + 1];
            } else if (key == "rel") {
                rel = attrs[i + 1];
            } else if (key == "term") {
                term = attrs[i + 1];
            }
        }
        if (element == "category" && !term.empty()) {
            item_.category = term;
        }
        // A link with no rel or rel="alternate" ranks 2, and any other rel ranks 1. The strict
        // comparison keeps the first link of the best rank, so a rel="self" link followed by an
        // alternate one ends with the alternate href.
        const int rank = rel.empty() || rel == "alternate" ? 2 : 1;
        if (element == "link" && !href.empty() && rank > atomLinkRank_) {
            item_.url = href;
            atomLinkRank_ = rank;
        }
    }

    void Field(std::string_view n) {
        std::string text = Trim(text_);
        if (n == "title") {
            item_.subject = std::move(text);
        } else if (n == "link" && !text.empty()) {
            item_.url = std::move(text); // RSS: the element's text
        } else if (n == "guid" || n == "id") {
            item_.id = std::move(text);
        } else if (n == "description" || n == "summary" || n == "content") {
            // The first of description, summary or content wins, and later ones are dropped.
            if (item_.description.empty()) {
                item_.description = std::move(text);
            }
        } else if (n == "category" && item_.category.empty()) {
            item_.category = std::move(text);
        } else if (n == "price") {
            item_.price = std::move(text);
        } else if (n == "pubDate") {
            item_.posted = ParseRfc822(text);
        } else if (n == "published" || (n == "updated" && !item_.posted)) {
            item_.posted = ParseRfc3339(text);
        }
    }

    void Finish() {
        if (item_.subject.empty() || item_.url.empty()) {
            ++read_.broken;
            // Only the first broken entry's reason is kept; later ones just raise the count.
            if (read_.brokenWhy.empty()) {
                read_.brokenWhy =
                    item_.subject.empty() ? "an entry without a title" : "an entry without a link";
            }
            return;
        }
        if (item_.id.empty()) {
            item_.id = item_.url;
        }
        read_.items.push_back(std::move(item_));
        // The check follows the push, so with maxItems of 0 one item is still kept.
        if (read_.items.size() >= maxItems_) {
            full_ = true;
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    static std::string Trim(const std::string& s) {
        const std::size_t first = s.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            return {};
        }
        return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    }

    const std::size_t maxItems_;
    XML_Parser parser_ = nullptr;
    FeedRead read_;
    FeedItem item_;
    bool inItem_ = false;
    bool full_ = false;
    int atomLinkRank_ = 0;
    std::string field_;
    std::string text_;
};

} // namespace

// Accepts only a whole-string match of one of three layouts, the last without a weekday. strptime
// and timegm are POSIX/glibc calls, and %z fills tm_gmtoff. timegm reads the fields as UTC, and
// subtracting that offset gives Unix seconds: a wall time of 04:00 at +0200 gives 02:00 UTC.
std::optional<std::int64_t> ParseRfc822(std::string_view text) {
    const std::string copy(text);
    std::tm tm{};
    for (const char* format :
         {"%a, %d %b %Y %H:%M:%S %z", "%a, %d %b %Y %H:%M:%S GMT", "%d %b %Y %H:%M:%S %z"}) {
        tm = {};
        const char* rest = strptime(copy.c_str(), format, &tm);
        if (rest != nullptr && *rest == '\0') {
            const long offset = tm.tm_gmtoff;
            return static_cast<std::int64_t>(timegm(&tm)) - offset;
        }
    }
    return std::nullopt;
}

FeedRead ReadXmlFeed(std::string_view xml, std::size_t maxItems) {
    return XmlFeedReader(maxItems).Read(xml);
}

} // namespace pelorind::ingest
