#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelorind {

class ServerContext; // storage, sessions, settings of the running server

// One deciphered request: "prefix 0x04 0x04 CODE field 0x01 field ...".
struct Request {
    std::string version;             // the client's version prefix, may be empty
    std::string code;                // four characters, e.g. "SN00"
    std::vector<std::string> fields; // split on 0x01; empty when none
    std::string peerAddress;         // the client's IP address, as text
};

// Writes reply frames back on the request's connection: the payload is
// code (4 bytes) + body, enciphered and framed by the writer. Send returns
// false once the peer is gone, so streaming handlers can stop early.
class ReplyWriter {
public:
    virtual ~ReplyWriter() = default;
    virtual bool Send(std::string_view code, std::string_view body) = 0;
    // A whole frame made before (EncodeFrame of an enciphered code + body),
    // written as it is: a reply kept in memory skips the cipher when it is
    // sent again. This default takes the frame apart and calls Send; false
    // also for a frame that is not one.
    virtual bool SendFrame(std::string_view frame);
    bool SendError(std::string_view code, std::string_view text) {
        return Send(code, std::string("ERROR").append(text));
    }
};

// Thrown by a handler for a request it cannot serve (missing or malformed
// fields, refused access): the text becomes the error reply's text as is
// (code page 949). Any other exception gives a generic error reply, so
// storage details never reach a client.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A handler answers one request (zero, one or many frames). It may throw;
// the dispatcher turns an exception into an error reply.
using Handler = std::function<void(const Request&, ReplyWriter&, ServerContext&)>;

class HandlerRegistry {
public:
    void Add(std::string code, Handler handler) { handlers_[std::move(code)] = std::move(handler); }
    // A request the client sends without reading a reply (CL06): nothing is
    // ever written back for it, not even an error.
    void AddSilent(std::string code, Handler handler) {
        silent_.insert(code);
        Add(std::move(code), std::move(handler));
    }
    bool IsSilent(std::string_view code) const { return silent_.count(std::string(code)) != 0; }
    const Handler* Find(std::string_view code) const {
        auto it = handlers_.find(std::string(code));
        return it == handlers_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Handler> handlers_;
    std::set<std::string> silent_;
};

} // namespace pelorind
