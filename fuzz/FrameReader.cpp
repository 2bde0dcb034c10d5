// The frame reader over whatever bytes have arrived: frames one after another
// at several length caps, and the writer's frames read back.
#include "FuzzCheck.h"
#include "core/net/Frame.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin::net;
    const std::string_view in = pelorin::fuzz::Bytes(data, size);
    // A cap of 0 allows only empty payloads, and 16 turns most real lengths into refusals.
    for (const std::int32_t cap : {0, 16, 64 * 1024, kMaxFrameLength}) {
        std::string_view rest = in;
        // Frames are read back to back from what remains until one is not Ok.
        while (true) {
            const FrameParse p = ParseFrame(rest, cap);
            if (p.status != FrameStatus::Ok) {
                // Only Incomplete may come without a reason text.
                FUZZ_CHECK(p.status == FrameStatus::Incomplete || !p.reason.empty());
                break;
            }
            FUZZ_CHECK(p.frameSize == kFrameHeaderSize + p.payload.size());
            FUZZ_CHECK(p.frameSize <= rest.size());
            // The payload is a view into the input just past the header, not a copy.
            FUZZ_CHECK(p.payload.data() == rest.data() + kFrameHeaderSize);
            FUZZ_CHECK(p.payload.size() <= static_cast<std::size_t>(cap));
            FUZZ_CHECK(DecodeFrameLength(rest) == static_cast<std::int32_t>(p.payload.size()));
            rest.remove_prefix(p.frameSize);
        }
    }
    // Any input, wrapped as one frame, must read back whole at the largest cap.
    const std::string framed = EncodeFrame(in);
    const FrameParse back = ParseFrame(framed, kMaxFrameLength);
    FUZZ_CHECK(back.status == FrameStatus::Ok && back.payload == in);
    return 0;
}
