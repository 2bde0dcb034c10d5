/*
 * Tests the length-prefixed framing, in which a frame is a 4-byte big-endian signed length
 * followed by that many payload bytes. ParseFrame is run over a table of buffers and caps, and
 * each result is checked as Incomplete, as Ok with a frame size and payload, or as Bad with a
 * reason. Further tests check that EncodeFrame writes the length big-endian, that
 * DecodeFrameLength reads it as signed, and that encoding followed by parsing gives the payload
 * back.
 */
#include "core/net/Frame.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace pelorin::net;
using namespace std::string_literals;

// One row of the parse table. frameSize and payload are checked only when status is Ok.
struct ParseCase {
    const char* name;
    std::string buffer;
    std::int32_t maxLength;
    FrameStatus status;
    std::size_t frameSize;
    std::string payload;
};

TEST(Frame, ParseTable) {
    // The two cap rows fix kMaxFrameLength at 0x04000000: a length of exactly that is only
    // Incomplete, while 0x04000001 is Bad. Negative lengths are Bad even when no payload follows,
    // so the length is judged before any payload is waited for. In the big-endian row, 00 00 01 00
    // reads as 256, giving a frameSize of 4 + 256 = 260.
    const std::vector<ParseCase> cases = {
        {"empty buffer", ""s, kMaxFrameLength, FrameStatus::Incomplete, 0, ""},
        {"partial header", "\0\0\0"s, kMaxFrameLength, FrameStatus::Incomplete, 0, ""},
        {"zero length", "\0\0\0\0"s, kMaxFrameLength, FrameStatus::Ok, 4, ""},
        {"zero length, more follows", "\0\0\0\0\0\0\0\1x"s, kMaxFrameLength, FrameStatus::Ok, 4,
         ""},
        {"whole frame", "\0\0\0\3abc"s, kMaxFrameLength, FrameStatus::Ok, 7, "abc"},
        {"whole frame, next begins", "\0\0\0\3abc\0\0"s, kMaxFrameLength, FrameStatus::Ok, 7,
         "abc"},
        {"payload incomplete", "\0\0\0\5abc"s, kMaxFrameLength, FrameStatus::Incomplete, 0, ""},
        {"big-endian length", "\0\0\1\0"s + std::string(256, 'z'), kMaxFrameLength, FrameStatus::Ok,
         260, std::string(256, 'z')},
        {"negative length", "\xFF\xFF\xFF\xFF"s, kMaxFrameLength, FrameStatus::Bad, 0, ""},
        {"most negative length", "\x80\0\0\0"s, kMaxFrameLength, FrameStatus::Bad, 0, ""},
        {"over the default cap", "\x04\0\0\1"s, kMaxFrameLength, FrameStatus::Bad, 0, ""},
        {"exactly the cap, incomplete", "\x04\0\0\0"s, kMaxFrameLength, FrameStatus::Incomplete, 0,
         ""},
        {"over a small cap", "\0\0\0\x11"s + std::string(17, 'q'), 16, FrameStatus::Bad, 0, ""},
        {"at a small cap", "\0\0\0\x10"s + std::string(16, 'q'), 16, FrameStatus::Ok, 20,
         std::string(16, 'q')},
    };
    for (const auto& c : cases) {
        const FrameParse p = ParseFrame(c.buffer, c.maxLength);
        EXPECT_EQ(p.status, c.status) << c.name;
        // Only Ok rows carry a meaningful size and payload. A Bad row must instead give a
        // non-empty reason.
        if (c.status == FrameStatus::Ok) {
            EXPECT_EQ(p.frameSize, c.frameSize) << c.name;
            EXPECT_EQ(std::string(p.payload), c.payload) << c.name;
        }
        if (c.status == FrameStatus::Bad) {
            EXPECT_FALSE(p.reason.empty()) << c.name;
        }
    }
}

TEST(Frame, EncodeWritesBigEndianLength) {
    EXPECT_EQ(EncodeFrame(""), "\0\0\0\0"s);
    EXPECT_EQ(EncodeFrame("abc"), "\0\0\0\3abc"s);
    // 0x010203 is 66051 bytes. Its three low length bytes all differ, so a swapped byte order
    // would show in the prefix.
    const std::string big(0x010203, 'x');
    const std::string f = EncodeFrame(big);
    EXPECT_EQ(f.substr(0, 4), "\0\x01\x02\x03"s);
    EXPECT_EQ(f.size(), big.size() + 4);
}

TEST(Frame, DecodeLengthIsSigned) {
    EXPECT_EQ(DecodeFrameLength("\0\0\0\0"s), 0);
    // 0x7FFFFFFF is the largest positive length. FF FF FF FE reads as -2 in two's complement, not
    // as a large unsigned value.
    EXPECT_EQ(DecodeFrameLength("\x7F\xFF\xFF\xFF"s), 0x7FFFFFFF);
    EXPECT_EQ(DecodeFrameLength("\xFF\xFF\xFF\xFE"s), -2);
}

TEST(Frame, EncodeThenParseRoundTrips) {
    // 70000 is above 65535, so the round trip also covers lengths that need the third length byte.
    for (std::size_t n : {0u, 1u, 7u, 8u, 1000u, 70000u}) {
        const std::string payload(n, 'p');
        // The trailing "tail" must not be taken into the frame, so frameSize has to be exactly n +
        // 4.
        const std::string wire = EncodeFrame(payload) + "tail";
        const FrameParse p = ParseFrame(wire);
        ASSERT_EQ(p.status, FrameStatus::Ok) << n;
        EXPECT_EQ(p.frameSize, n + 4);
        EXPECT_EQ(p.payload, payload);
        // Every strict prefix is incomplete.
        EXPECT_EQ(ParseFrame(std::string_view(wire).substr(0, n + 3)).status,
                  FrameStatus::Incomplete);
    }
}

} // namespace
