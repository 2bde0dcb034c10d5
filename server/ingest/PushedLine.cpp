/*
 * Turns one pushed JSON line into a checked PushedListing. ReadPushedLine parses the object and
 * pulls each text field through TextField, which converts UTF-8 to code page 949. It then checks
 * id, status, subject, url and posted time before the price and image helpers fill in the rest.
 * Every failed check writes its reason and returns without a listing, so a line is either read
 * whole or refused whole. Subjects, category hints and sellers are normalised and cut to byte
 * bounds at character boundaries; descriptions are only cut.
 */
#include "server/ingest/PushedLine.h"

#include "core/common/Cp949.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace pelorind::ingest {
namespace {

using Json = nlohmann::json;

// A text field converted to code page 949: nullopt when present but not a
// string, empty when absent.
std::optional<std::string> TextField(const Json& object, const char* name, std::string& reason) {
    const auto it = object.find(name);
    // JSON null counts as absent, so a field sent as null is left empty.
    if (it == object.end() || it->is_null()) {
        return std::string();
    }
    if (!it->is_string()) {
        reason = std::string(name) + " must be a string";
        return std::nullopt;
    }
    return pelorin::Utf8ToCp949(it->get_ref<const std::string&>());
}

std::string Cut(const std::string& text, std::size_t maxBytes) {
    return std::string(pelorin::Cp949Truncate(text, maxBytes));
}

bool ReadPrice(const Json& object, PushedListing& out, std::string& reason) {
    const auto it = object.find("price");
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (it->is_number_integer() || it->is_number_unsigned() || it->is_number_float()) {
        const double won = it->get<double>();
        // The fraction is dropped after the range check, so 45000.9 is stored as Won 45000, and
        // exactly 0 becomes a donation.
        if (!(won >= 0 && won <= 1e12)) {
            reason = "price must be 0 to 1000000000000 won";
            return false;
        }
        const auto whole = static_cast<std::int64_t>(won);
        out.price = whole == 0 ? PriceReading{PriceReading::Kind::Donation, 0}
                               : PriceReading{PriceReading::Kind::Won, whole};
        return true;
    }
    if (it->is_string()) {
        // A text nobody can read as a price leaves the subject to tell.
        out.price = ReadPriceField(pelorin::Utf8ToCp949(it->get_ref<const std::string&>()));
        return true;
    }
    reason = "price must be a number or a string";
    return false;
}

bool ReadImages(const Json& object, PushedListing& out, std::string& reason) {
    const auto it = object.find("images");
    if (it == object.end() || it->is_null()) {
        return true;
    }
    // The count is checked before any element, and one bad element refuses the whole line; images
    // already appended are discarded with it.
    if (!it->is_array() || it->size() > kMaxImages) {
        reason = "images must be an array of at most " + std::to_string(kMaxImages) + " URLs";
        return false;
    }
    for (const Json& image : *it) {
        if (!image.is_string() || !IsWebAddress(image.get_ref<const std::string&>())) {
            reason = "images must hold http or https URLs";
            return false;
        }
        out.images.push_back(image.get<std::string>());
    }
    return true;
}

} // namespace

bool IsWebAddress(std::string_view url) {
    if (url.size() > kMaxUrlBytes) {
        return false;
    }
    const std::size_t scheme =
        url.starts_with("https://") ? 8 : (url.starts_with("http://") ? 7 : 0);
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/') {
        return false;
    }
    for (char c : url) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes at or below 0x20 cover blanks and control characters; bytes from 0x80 up pass, so
        // raw non-ASCII addresses are accepted.
        if (b <= 0x20 || b == 0x7F || c == '"' || c == '<' || c == '>') {
            return false;
        }
    }
    return true;
}

std::optional<std::int64_t> ParseRfc3339(std::string_view text) {
    // strptime reads the date, the time and the offset ("Z" or "+09:00");
    // a fraction of a second is dropped first.
    std::string copy(text);
    // Only a '.' right after the seconds, at index 19 of "YYYY-MM-DDTHH:MM:SS", starts a fraction;
    // its digits are erased so strptime never sees them.
    const std::size_t dot = copy.find('.', 19);
    if (dot == 19) {
        std::size_t end = dot + 1;
        while (end < copy.size() && copy[end] >= '0' && copy[end] <= '9') {
            ++end;
        }
        copy.erase(dot, end - dot);
    }
    // Twenty characters is the shortest form, seconds plus "Z"; a lowercase "t" is accepted and
    // turned into "T" to fit the format.
    if (copy.size() < 20 || (copy[10] != 'T' && copy[10] != 't')) {
        return std::nullopt;
    }
    copy[10] = 'T';
    std::tm tm{};
    const char* rest = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%S%z", &tm);
    if (rest == nullptr || *rest != '\0') {
        return std::nullopt;
    }
    // timegm reads the fields as UTC and tm_gmtoff is the offset in seconds east, so subtracting
    // it gives true UTC: "09:30:00+09:00" yields 09:30 minus 32400 seconds, which is 00:30 UTC.
    const long offset = tm.tm_gmtoff;
    return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

PushedLine ReadPushedLine(std::string_view line) {
    PushedLine result;
    std::string& reason = result.reason;
    // Parsing without exceptions gives a discarded value on bad JSON instead of throwing.
    const Json object = Json::parse(line, nullptr, false);
    if (object.is_discarded()) {
        reason = "not JSON";
        return result;
    }
    if (!object.is_object()) {
        reason = "a line must be one JSON object";
        return result;
    }
    PushedListing out;
    auto id = TextField(object, "id", reason);
    auto subject = TextField(object, "subject", reason);
    auto url = TextField(object, "url", reason);
    auto hint = TextField(object, "category", reason);
    auto seller = TextField(object, "seller", reason);
    auto posted = TextField(object, "posted", reason);
    auto status = TextField(object, "status", reason);
    auto description = TextField(object, "description", reason);
    // All eight fields are read before this check, so when several are not strings the reason
    // names the last of them in this order.
    if (!id || !subject || !url || !hint || !seller || !posted || !status || !description) {
        return result;
    }
    if (id->empty() || id->size() > kMaxIdBytes) {
        reason = "id must be 1 to " + std::to_string(kMaxIdBytes) + " bytes";
        return result;
    }
    out.id = std::move(*id);
    out.subject = Cut(NormaliseSubject(*subject), kMaxSubjectBytes);
    // An absent status keeps the default, Active.
    if (!status->empty()) {
        const auto state = ParseListingState(*status);
        if (!state) {
            reason = "status must be active, reserved, sold or removed";
            return result;
        }
        out.state = *state;
    }
    // A sale or removal needs nothing but the id; a listing needs its
    // subject and address.
    const bool leaving = out.state == ListingState::Sold || out.state == ListingState::Removed;
    if (out.subject.empty() && !leaving) {
        reason = "subject is missing";
        return result;
    }
    // An address is needed unless the line is leaving; a leaving line that does send a url must
    // still send a valid one.
    if (!url->empty() || !leaving) {
        if (!IsWebAddress(*url)) {
            reason = "url must be an http or https address of at most " +
                     std::to_string(kMaxUrlBytes) + " bytes";
            return result;
        }
    }
    out.url = std::move(*url);
    if (!posted->empty()) {
        out.posted = ParseRfc3339(*posted);
        if (!out.posted) {
            reason = "posted must be an RFC 3339 date and time";
            return result;
        }
    }
    if (!ReadPrice(object, out, reason) || !ReadImages(object, out, reason)) {
        return result;
    }
    out.categoryHint = Cut(NormaliseSubject(*hint), kMaxSubjectBytes);
    out.seller = Cut(NormaliseSubject(*seller), kMaxSubjectBytes);
    // The description keeps its text as sent, unnormalised, and is only cut to its byte bound.
    out.description = Cut(*description, kMaxDescriptionBytes);
    result.listing = std::move(out);
    return result;
}

} // namespace pelorind::ingest
