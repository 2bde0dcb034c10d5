#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin::net {

// A frame is a 4-byte big-endian signed length followed by that many payload
// bytes. Replies larger than this are refused rather than allocated.
inline constexpr std::int32_t kMaxFrameLength = 64 * 1024 * 1024;
inline constexpr std::size_t kFrameHeaderSize = 4;

enum class FrameStatus { Ok, Incomplete, Bad };

struct FrameParse {
    FrameStatus status = FrameStatus::Incomplete;
    std::size_t frameSize = 0; // header + payload, valid when Ok
    std::string_view payload;  // view into the input, valid when Ok
    std::string_view reason;   // why, when Bad
};

// Pure function over the bytes received so far; shared by the blocking client
// socket and the asynchronous server. A length below 0 or above maxLength is
// Bad; a length of 0 is an empty payload.
FrameParse ParseFrame(std::string_view buffer, std::int32_t maxLength = kMaxFrameLength);

// Reads only the length field (buffer must hold at least 4 bytes).
std::int32_t DecodeFrameLength(std::string_view header);

// Header + payload, ready to write.
std::string EncodeFrame(std::string_view payload);

} // namespace pelorin::net
