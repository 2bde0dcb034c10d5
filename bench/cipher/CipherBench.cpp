// The payload cipher against Crypto++'s own CBC CAST-128 on the same bytes,
// measured in the same run.
//
// For each size and direction it prints
//   name: ratio X (ours A, reference B)
// with X = reference time / our time per message, so X >= 0.9 means ours
// runs at least 90% as fast as the reference. Ours is the whole
// EncipherPayload/DecipherPayload call: random salt and vector, Tiger key
// derivation, CAST-128 key schedule, CBC, the output string. The reference
// is CBC_Mode<CAST128> keyed once, re-synchronised to a vector per message,
// writing into a buffer it already has: the cipher alone. At 64 B the gap
// is therefore the per-message key derivation, reported on its own below.
#include "core/net/PayloadCipher.h"

#include <algorithm>
#include <chrono>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <cryptopp/tiger.h>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using CryptoPP::byte;

volatile std::size_t g_sink = 0; // keeps results alive

// Enough calls of f to take about 10 ms.
template <typename F> std::size_t Calibrate(F& f) {
    for (std::size_t n = 1;; n *= 2) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < n; ++i)
            f();
        if (std::chrono::duration<double>(Clock::now() - t0).count() > 0.01)
            return n;
    }
}

template <typename F> double Batch(F& f, std::size_t n) {
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i)
        f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / double(n);
}

// Seconds per call of each: short batches of the two alternate, so both see
// the same machine load, and the best batch of each counts (many rounds give
// both a chance at a quiet moment on a busy machine).
template <typename A, typename B> std::pair<double, double> PerCallPair(A&& a, B&& b) {
    const std::size_t na = Calibrate(a), nb = Calibrate(b);
    double bestA = 1e30, bestB = 1e30;
    for (int round = 0; round < 25; ++round) {
        bestA = std::min(bestA, Batch(a, na));
        bestB = std::min(bestB, Batch(b, nb));
    }
    return {bestA, bestB};
}

template <typename F> double PerCall(F&& f) {
    const std::size_t n = Calibrate(f);
    double best = 1e30;
    for (int round = 0; round < 9; ++round)
        best = std::min(best, Batch(f, n));
    return best;
}

std::string Human(double seconds) {
    char buf[64];
    if (seconds < 1e-6)
        std::snprintf(buf, sizeof buf, "%.0f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f us", seconds * 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.2f ms", seconds * 1e3);
    return buf;
}

std::string Rate(std::size_t bytes, double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f MB/s", double(bytes) / seconds / 1e6);
    return buf;
}

void Report(const char* name, std::size_t bytes, double ours, double reference) {
    std::printf("%s: ratio %.2f (ours %s/message = %s, reference %s/message = %s)\n", name,
                reference / ours, Human(ours).c_str(), Rate(bytes, ours).c_str(),
                Human(reference).c_str(), Rate(bytes, reference).c_str());
    std::fflush(stdout);
}

} // namespace

int main() {
    std::printf(
        "# payload cipher vs CBC_Mode<CAST128> (Crypto++); ratio = reference time / our time,\n"
        "# >= 0.9 means ours is at least 90%% as fast as the reference\n");
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        double load = 0;
        if (std::fscanf(f, "%lf", &load) == 1)
            std::printf("# load average %.2f on %u hardware threads while measuring\n", load,
                        std::thread::hardware_concurrency());
        std::fclose(f);
    }
    const byte key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const byte iv[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    CryptoPP::CBC_Mode<CryptoPP::CAST128>::Encryption refEnc(key, sizeof key, iv);
    CryptoPP::CBC_Mode<CryptoPP::CAST128>::Decryption refDec(key, sizeof key, iv);

    struct Size {
        const char* label;
        std::size_t bytes;
    };
    double ours64 = 0;
    for (const Size size : {Size{"64B", 64}, Size{"4KiB", 4096}, Size{"1MiB", 1 << 20}}) {
        std::string plain(size.bytes, '\0');
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<char>(i * 131 + 17);
        const std::string enciphered = pelorin::net::EncipherPayload(plain);
        if (pelorin::net::DecipherPayload(enciphered) != plain) {
            std::fprintf(stderr, "round trip failed at %zu bytes\n", size.bytes);
            return 1;
        }
        std::vector<byte> out(size.bytes);
        const auto* in = reinterpret_cast<const byte*>(plain.data());
        const auto* cin = reinterpret_cast<const byte*>(enciphered.data()) + 16;

        const auto [oursEnc, refEncT] =
            PerCallPair([&] { g_sink = g_sink + pelorin::net::EncipherPayload(plain).size(); },
                        [&] {
                            refEnc.Resynchronize(iv);
                            refEnc.ProcessData(out.data(), in, size.bytes);
                            g_sink = g_sink + out[0];
                        });
        const auto [oursDec, refDecT] =
            PerCallPair([&] { g_sink = g_sink + pelorin::net::DecipherPayload(enciphered).size(); },
                        [&] {
                            refDec.Resynchronize(iv);
                            refDec.ProcessData(out.data(), cin, size.bytes);
                            g_sink = g_sink + out[0];
                        });
        const std::string enc = std::string("cipher_encipher_") + size.label;
        const std::string dec = std::string("cipher_decipher_") + size.label;
        Report(enc.c_str(), size.bytes, oursEnc, refEncT);
        Report(dec.c_str(), size.bytes, oursDec, refDecT);
        if (size.bytes == 64)
            ours64 = oursEnc;
    }

    // What each message pays before its first block: Tiger over salt + key
    // text, then the CAST-128 key schedule.
    const std::string salt = "\x11\x22\x33\x44\x55\x66\x77\x88";
    const double tiger =
        PerCall([&] { g_sink = g_sink + pelorin::net::detail::PayloadKey(salt).size(); });
    const double schedule = PerCall([&] {
        CryptoPP::CBC_Mode<CryptoPP::CAST128>::Encryption e(key, sizeof key, iv);
        g_sink = g_sink + e.IVSize();
    });
    std::printf(
        "cipher_key_derivation_64B: %s per message (Tiger of salt + key text %s, CAST-128 key "
        "schedule %s) = %.0f%% of enciphering 64 B (%s)\n",
        Human(tiger + schedule).c_str(), Human(tiger).c_str(), Human(schedule).c_str(),
        100.0 * (tiger + schedule) / ours64, Human(ours64).c_str());
    return g_sink == 0 ? 1 : 0;
}
