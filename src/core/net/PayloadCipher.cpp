#include "core/net/PayloadCipher.h"

#include "core/net/SystemRandom.h"

#include <atomic>
#include <cerrno>
#include <cryptopp/cast.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/secblock.h>
#include <cryptopp/tiger.h>
#include <cstring>
#include <utility>

namespace pelorin::net {
namespace {

using CryptoPP::byte;

// Hashed as its 48 ASCII bytes, never decoded from hexadecimal. It must
// equal the server's.
constexpr std::string_view kPayloadKeyText = "3F0A9C51D7E2604BB8175FA3C92E0D64A17B5E08C3F9D216";
static_assert(kPayloadKeyText.size() == 48);

constexpr std::size_t kSaltSize = 8;
constexpr std::size_t kBlockSize = CryptoPP::CAST128::BLOCKSIZE; // 8
constexpr std::size_t kHeaderSize = kSaltSize + kBlockSize;      // salt + iv
constexpr std::size_t kKeySize = 16; // min(CAST-128's largest key, Tiger's 24-byte digest)
static_assert(kBlockSize == 8);

// Bumped in a child after fork(), so that no thread-local pool is ever
// shared between two processes (that would repeat salts and vectors).
std::atomic<unsigned> g_forkGeneration{0};

// Each thread draws kernel random bytes a few kilobytes at a time and hands
// them out once each: one system call serves 256 messages. Used bytes are
// wiped.
bool RandomBytes(byte* out, std::size_t size) {
    struct Pool {
        byte bytes[4096];
        std::size_t used = sizeof bytes;
        unsigned generation = 0;
        ~Pool() { CryptoPP::SecureWipeBuffer(bytes, sizeof bytes); }
    };
    static const bool registered = [] {
        AfterForkInChild([] { g_forkGeneration.fetch_add(1); });
        return true;
    }();
    static_cast<void>(registered);
    thread_local Pool pool;
    const unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (pool.generation != generation) {
        pool.used = sizeof pool.bytes;
        pool.generation = generation;
    }
    if (size > sizeof pool.bytes)
        return SystemRandom(out, size);
    if (sizeof pool.bytes - pool.used < size) {
        if (!SystemRandom(pool.bytes, sizeof pool.bytes))
            return false;
        pool.used = 0;
    }
    std::memcpy(out, pool.bytes + pool.used, size);
    CryptoPP::SecureWipeBuffer(pool.bytes + pool.used, size);
    pool.used += size;
    return true;
}

// Tiger(salt || key text); the digest's three words are stored least
// significant byte first and the key is its first 16 bytes.
void DeriveKey(const byte* salt, CryptoPP::SecByteBlock& key) {
    CryptoPP::Tiger tiger;
    tiger.Update(salt, kSaltSize);
    tiger.Update(reinterpret_cast<const byte*>(kPayloadKeyText.data()), kPayloadKeyText.size());
    CryptoPP::SecByteBlock digest(CryptoPP::Tiger::DIGESTSIZE);
    tiger.Final(digest);
    key.Assign(digest.data(), kKeySize);
}

void XorInto(byte* dst, const byte* src, const byte* pad, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<byte>(src[i] ^ pad[i]);
}

} // namespace

TplDCPcrypt2::TplDCPcrypt2() = default;
TplDCPcrypt2::~TplDCPcrypt2() = default;

namespace {

// The whole encipherment once salt and vector are in place at o[0..16).
std::string EncipherInto(std::string out, std::string_view plain) {
    auto* o = reinterpret_cast<byte*>(out.data());
    const auto* p = reinterpret_cast<const byte*>(plain.data());
    CryptoPP::SecByteBlock key(kKeySize);
    DeriveKey(o, key);
    const byte* iv = o + kSaltSize;

    CryptoPP::CBC_Mode<CryptoPP::CAST128>::Encryption cbc(key, key.size(), iv);
    const std::size_t whole = plain.size() - plain.size() % kBlockSize;
    const std::size_t tail = plain.size() - whole;
    if (whole > 0)
        cbc.ProcessData(o + kHeaderSize, p, whole);
    if (tail > 0) {
        // Short tail: XOR with the encipherment of the chaining value (the
        // last ciphertext block, or the vector). Enciphering a zero block in
        // CBC yields exactly that.
        byte zero[kBlockSize] = {};
        byte pad[kBlockSize];
        cbc.ProcessData(pad, zero, kBlockSize);
        XorInto(o + kHeaderSize + whole, p + whole, pad, tail);
        CryptoPP::SecureWipeBuffer(pad, kBlockSize);
    }
    return out;
}

} // namespace

std::string TplDCPcrypt2::Encrypt(std::string_view plain) {
    try {
        std::string out(kHeaderSize + plain.size(), '\0');
        if (!RandomBytes(reinterpret_cast<byte*>(out.data()), kHeaderSize)) // salt, vector
            return {};
        return EncipherInto(std::move(out), plain);
    } catch (...) {
        return {};
    }
}

std::string TplDCPcrypt2::Decrypt(std::string_view enciphered) {
    try {
        if (enciphered.size() < kHeaderSize)
            return {};
        const auto* in = reinterpret_cast<const byte*>(enciphered.data());
        const byte* iv = in + kSaltSize;
        const byte* c = in + kHeaderSize;
        const std::size_t n = enciphered.size() - kHeaderSize;
        std::string out(n, '\0');
        auto* o = reinterpret_cast<byte*>(out.data());

        CryptoPP::SecByteBlock key(kKeySize);
        DeriveKey(in, key);
        const std::size_t whole = n - n % kBlockSize;
        const std::size_t tail = n - whole;
        if (whole > 0) {
            CryptoPP::CBC_Mode<CryptoPP::CAST128>::Decryption cbc(key, key.size(), iv);
            cbc.ProcessData(o, c, whole);
        }
        if (tail > 0) {
            const byte* chain = whole > 0 ? c + whole - kBlockSize : iv;
            CryptoPP::CAST128::Encryption cast(key, key.size());
            byte pad[kBlockSize];
            cast.ProcessBlock(chain, pad);
            XorInto(o + whole, c + whole, pad, tail);
            CryptoPP::SecureWipeBuffer(pad, kBlockSize);
        }
        return out;
    } catch (...) {
        return {};
    }
}

namespace detail {

std::string EncipherWith(std::string_view plain, std::string_view salt, std::string_view iv) {
    try {
        if (salt.size() != kSaltSize || iv.size() != kBlockSize)
            return {};
        std::string out(kHeaderSize + plain.size(), '\0');
        std::memcpy(out.data(), salt.data(), kSaltSize);
        std::memcpy(out.data() + kSaltSize, iv.data(), kBlockSize);
        return EncipherInto(std::move(out), plain);
    } catch (...) {
        return {};
    }
}

std::string PayloadKey(std::string_view salt) {
    if (salt.size() != kSaltSize)
        return {};
    CryptoPP::SecByteBlock key(kKeySize);
    DeriveKey(reinterpret_cast<const byte*>(salt.data()), key);
    return std::string(reinterpret_cast<const char*>(key.data()), key.size());
}

} // namespace detail

std::string EncipherPayload(std::string_view plain) {
    TplDCPcrypt2 cipher;
    return cipher.Encrypt(plain);
}

std::string DecipherPayload(std::string_view enciphered) {
    TplDCPcrypt2 cipher;
    return cipher.Decrypt(enciphered);
}

} // namespace pelorin::net
