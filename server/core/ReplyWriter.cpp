/*
 * Lets a caller holding a whole enciphered reply frame send it through Send: the payload is
 * deciphered and split into a four-byte code and the body.
 */
#include "core/net/Frame.h"
#include "core/net/PayloadCipher.h"
#include "server/core/Handler.h"

namespace pelorind {

bool ReplyWriter::SendFrame(std::string_view frame) {
    const pelorin::net::FrameParse parsed = pelorin::net::ParseFrame(frame);
    // Rejects a frame that is incomplete, malformed or followed by extra bytes.
    if (parsed.status != pelorin::net::FrameStatus::Ok || parsed.frameSize != frame.size()) {
        return false;
    }
    const std::string plain = pelorin::net::DecipherPayload(parsed.payload);
    if (plain.size() < 4) {
        return false;
    }
    const std::string_view text(plain);
    return Send(text.substr(0, 4), text.substr(4));
}

} // namespace pelorind
