/*
 * Encodes and parses length-prefixed frames: a 4-byte big-endian length, then the payload.
 * ParseFrame only inspects the bytes given and never consumes them, leaving buffering to callers
 * such as Connection::ReadFrame.
 */
#include "core/net/Frame.h"

namespace pelorin::net {

std::int32_t DecodeFrameLength(std::string_view header) {
    const auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
    };
    // The bytes 00 00 01 00 give 256. A first byte of 0x80 or above makes the signed result
    // negative.
    const std::uint32_t raw = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    return static_cast<std::int32_t>(raw);
}

FrameParse ParseFrame(std::string_view buffer, std::int32_t maxLength) {
    FrameParse result;
    if (buffer.size() < kFrameHeaderSize) {
        result.status = FrameStatus::Incomplete;
        return result;
    }
    const std::int32_t length = DecodeFrameLength(buffer);
    if (length < 0) {
        result.status = FrameStatus::Bad;
        result.reason = "negative frame length";
        return result;
    }
    // A length equal to maxLength is accepted.
    if (length > maxLength) {
        result.status = FrameStatus::Bad;
        result.reason = "frame length exceeds the limit";
        return result;
    }
    // For example, a length of 256 needs 260 buffered bytes before the frame is Ok. With fewer, it
    // stays Incomplete.
    const std::size_t total = kFrameHeaderSize + static_cast<std::size_t>(length);
    if (buffer.size() < total) {
        result.status = FrameStatus::Incomplete;
        return result;
    }
    result.status = FrameStatus::Ok;
    result.frameSize = total;
    result.payload = buffer.substr(kFrameHeaderSize, static_cast<std::size_t>(length));
    return result;
}

std::string EncodeFrame(std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string out;
    out.reserve(kFrameHeaderSize + payload.size());
    // The most significant byte is written first, mirroring DecodeFrameLength, so EncodeFrame's
    // output parses back to the same payload.
    out.push_back(static_cast<char>((n >> 24) & 0xFF));
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
    out.append(payload);
    return out;
}

} // namespace pelorin::net
