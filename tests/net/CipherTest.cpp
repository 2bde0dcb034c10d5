// Known answers for the two primitives, then the composition: per-message
// key from Tiger(salt + key text), CBC over whole blocks and the short-tail
// rule at the end.
#include "core/net/PayloadCipher.h"

#include <atomic>
#include <cryptopp/cast.h>
#include <cryptopp/tiger.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using CryptoPP::byte;
using pelorin::net::DecipherPayload;
using pelorin::net::EncipherPayload;
using pelorin::net::TplDCPcrypt2;

// Two hex digits per byte, read case-insensitively. An odd last digit is dropped, so "0A1" gives
// the single byte 0x0A. std::stoi throws on a non-hex pair.
std::string Unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Uppercase digits, high nibble first, so the byte 0x0A gives "0A". This matches the case of the
// expected strings.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

const byte* B(const std::string& s) {
    return reinterpret_cast<const byte*>(s.data());
}

// Hashes the whole message in one call and returns the full 24-byte digest as raw bytes.
std::string TigerOf(std::string_view msg) {
    CryptoPP::Tiger t;
    std::string d(CryptoPP::Tiger::DIGESTSIZE, '\0');
    t.CalculateDigest(reinterpret_cast<byte*>(d.data()), reinterpret_cast<const byte*>(msg.data()),
                      msg.size());
    return d;
}

// Encrypts exactly one 8-byte block under a key of any length CAST-128 accepts.
std::string CastEncryptBlock(const std::string& key, const std::string& block) {
    CryptoPP::CAST128::Encryption e(B(key), key.size());
    std::string out(8, '\0');
    e.ProcessBlock(B(block), reinterpret_cast<byte*>(out.data()));
    return out;
}

// A fixed, non-repeating-looking byte pattern for any length. For example, i = 0, 1, 2 gives 7,
// 138 and 13, since 269 & 0xFF is 13.
std::string PlainOfLength(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

// --- Tiger: original Tiger (padding byte 0x01), 192-bit digest, each
// 64-bit word least significant byte first.
struct TigerCase {
    std::string message;
    const char* digest;
};

TEST(Tiger, PublishedVectors) {
    const std::vector<TigerCase> cases = {
        {"", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
        {"a", "77BEFBEF2E7EF8AB2EC8F93BF587A7FC613E247F5F247809"},
        {"abc", "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93"},
        {"123", "A86807BB96A714FE9B22425893E698334CD71E36B0EEF2BE"},
        {"AAA", "04682253ACC4E609201422AD50AD6BE2C51CF1698B0A41C9"},
        {std::string("test\0test\0test\n", 15), "4D8ED1A51A0F2BCB0F74AE5DEE0C7B0A804D98BA9E9A74A1"},
        {"message digest", "D981F8CB78201A950DCF3048751E441C517FCA1AA55A29F6"},
        {"abcdefghijklmnopqrstuvwxyz", "1714A472EEE57D30040412BFCC55032A0B11602FF37BEEE9"},
        // 56 bytes, the length of salt + key text: padding spills into a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "0F7BF9A19B9C58F2B7610DF7E84F0AC3A71C631E7B53F78E"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "8DCEA680A17583EE502BA38A3C368651890FFBCCDC49A8CC"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "1C14795529FD9F207A958F84C52F11E887FA0CABDFD91BFD"},
        {std::string(1000000, 'a'), "6DB0E2729CBEAD93D715C6A7D36302E9B3CEE0D2BC314B41"},
    };
    // The million-byte case is included, so this test is slower than the others.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(TigerOf(c.message)), c.digest)
            << "message of " << c.message.size() << " bytes";
}

// --- CAST-128, RFC 2144 appendix B.1.
struct CastCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

TEST(Cast128, Rfc2144SingleBlock) {
    const std::vector<CastCase> cases = {
        {"0123456712345678234567893456789A", "0123456789ABCDEF", "238B4FE5847E44B2"},
        {"01234567123456782345", "0123456789ABCDEF", "EB6A711A2C02271B"},
        {"0123456712", "0123456789ABCDEF", "7AC816D16E9B302E"},
    };
    for (const auto& c : cases) {
        const std::string key = Unhex(c.key);
        EXPECT_EQ(Hex(CastEncryptBlock(key, Unhex(c.plain))), c.cipher) << c.key;
        // Each RFC block must also decrypt back to its plaintext under the same key.
        CryptoPP::CAST128::Decryption d(B(key), key.size());
        std::string back(8, '\0');
        const std::string ct = Unhex(c.cipher);
        d.ProcessBlock(B(ct), reinterpret_cast<byte*>(back.data()));
        EXPECT_EQ(Hex(back), c.plain) << c.key;
    }
}

// RFC 2144 appendix B.2, the full maintenance test with 128-bit keys.
TEST(Cast128, Rfc2144MaintenanceTest) {
    std::string a = Unhex("0123456712345678234567893456789A");
    std::string b = a;
    // Encrypts the 8 bytes at off in place, under a key built from the other string.
    auto enc = [](const std::string& key, std::string& half, std::size_t off) {
        CryptoPP::CAST128::Encryption e(B(key), key.size());
        e.ProcessBlock(reinterpret_cast<byte*>(half.data() + off));
    };
    // Each round encrypts both halves of a under b, then both halves of b under the changed a. The
    // same order is repeated a million times.
    for (int i = 0; i < 1000000; ++i) {
        enc(b, a, 0);
        enc(b, a, 8);
        enc(a, b, 0);
        enc(a, b, 8);
    }
    EXPECT_EQ(Hex(a), "EEA9D0A249FD3BA6B3436FB89D6DCA92");
    EXPECT_EQ(Hex(b), "B2C95EB00C31AD7180AC05B8E83D696E");
}

// --- The composition.

// Reference model written out block by block from the message layout.
std::string ModelEncipher(const std::string& plain, const std::string& salt,
                          const std::string& iv) {
    // The key text is hashed as its 48 characters, after the 8-byte salt, and the first 16 of the
    // 24 digest bytes form the 128-bit CAST key.
    const std::string key =
        TigerOf(salt + "3F0A9C51D7E2604BB8175FA3C92E0D64A17B5E08C3F9D216").substr(0, 16);
    // The output starts with the 16-byte header of salt and then vector, so n plaintext bytes give
    // n + 16 bytes.
    std::string out = salt + iv;
    std::string chain = iv;
    std::size_t pos = 0;
    // Plain CBC over each whole block. Each block is XORed with the previous ciphertext, or with
    // the vector for the first one, and then encrypted.
    for (; pos + 8 <= plain.size(); pos += 8) {
        std::string block = plain.substr(pos, 8);
        for (int i = 0; i < 8; ++i)
            block[i] = static_cast<char>(block[i] ^ chain[i]);
        chain = CastEncryptBlock(key, block);
        out += chain;
    }
    // Any tail of 1 to 7 bytes is not padded. It is XORed with the encryption of the last chain
    // value, so the output grows by exactly the tail's length.
    if (pos < plain.size()) {
        const std::string pad = CastEncryptBlock(key, chain);
        for (std::size_t i = 0; pos + i < plain.size(); ++i)
            out.push_back(static_cast<char>(plain[pos + i] ^ pad[i]));
    }
    return out;
}

TEST(PayloadCipher, KeyIsFirst16BytesOfTigerOfSaltAndKeyText) {
    const std::string salt = Unhex("0001020304050607");
    const std::string digest = TigerOf(salt + "3F0A9C51D7E2604BB8175FA3C92E0D64A17B5E08C3F9D216");
    EXPECT_EQ(pelorin::net::detail::PayloadKey(salt), digest.substr(0, 16));
    // A salt that is not 8 bytes gives an empty key.
    EXPECT_EQ(pelorin::net::detail::PayloadKey("short"), "");
}

TEST(PayloadCipher, MatchesBlockByBlockModelAtEveryLength) {
    const std::string salt = Unhex("A1B2C3D4E5F60718");
    const std::string iv = Unhex("1122334455667788");
    for (std::size_t n :
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 24, 100, 8191, 8192, 8193, 20000}) {
        const std::string plain = PlainOfLength(n);
        const std::string got = pelorin::net::detail::EncipherWith(plain, salt, iv);
        ASSERT_EQ(got.size(), n + 16) << n;
        EXPECT_EQ(got, ModelEncipher(plain, salt, iv)) << "length " << n;
        EXPECT_EQ(DecipherPayload(got), plain) << "length " << n;
    }
}

// A fixed vector (recorded from this implementation once the model and the
// primitives' published vectors agreed) so that any change to the
// composition (key text, digest byte order, tail rule) shows up even if the
// model above changed with it.
TEST(PayloadCipher, FixedVector) {
    const std::string salt = Unhex("0001020304050607");
    const std::string iv = Unhex("08090A0B0C0D0E0F");
    const std::string plain = "1.0.0.1506\x04\x04SN00abc\x01"
                              "def";
    const std::string got = pelorin::net::detail::EncipherWith(plain, salt, iv);
    EXPECT_EQ(Hex(got.substr(0, 16)), "000102030405060708090A0B0C0D0E0F");
    EXPECT_EQ(Hex(got), Hex(ModelEncipher(plain, salt, iv)));
    EXPECT_EQ(Hex(pelorin::net::detail::PayloadKey(salt)), "241EB282D377A27E74DB838D4031D3C3");
    EXPECT_EQ(Hex(got),
              "000102030405060708090A0B0C0D0E0FC698BFD1C0D9DBB372ADCD492B77CF693388CD5C946D8A");
}

TEST(PayloadCipher, ShortTailIsPlainXorEncipheredVector) {
    const std::string salt = Unhex("0F0E0D0C0B0A0908");
    const std::string iv = Unhex("DEADBEEFCAFEF00D");
    const std::string key = pelorin::net::detail::PayloadKey(salt);
    // With under 8 bytes there is no whole block, so the chain is still the vector and the pad is
    // the encryption of the vector itself.
    const std::string pad = CastEncryptBlock(key, iv);
    for (std::size_t n = 1; n <= 7; ++n) {
        const std::string plain = PlainOfLength(n);
        const std::string got = pelorin::net::detail::EncipherWith(plain, salt, iv);
        ASSERT_EQ(got.size(), 16 + n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(static_cast<unsigned char>(got[16 + i]),
                      static_cast<unsigned char>(plain[i] ^ pad[i]))
                << "length " << n << " byte " << i;
    }
}

TEST(PayloadCipher, TailAfterWholeBlocksUsesLastCiphertextBlock) {
    const std::string salt = Unhex("0102030405060708");
    const std::string iv = Unhex("0000000000000000");
    const std::string key = pelorin::net::detail::PayloadKey(salt);
    for (std::size_t tail = 1; tail <= 7; ++tail) {
        const std::string plain = PlainOfLength(16 + tail);
        const std::string got = pelorin::net::detail::EncipherWith(plain, salt, iv);
        // With 16 + tail bytes, the second ciphertext block sits at offset 24, after the header
        // and the first block. The tail that follows at offset 32 uses this block's encryption as
        // its pad.
        const std::string pad = CastEncryptBlock(key, got.substr(16 + 8, 8));
        for (std::size_t i = 0; i < tail; ++i)
            EXPECT_EQ(static_cast<unsigned char>(got[32 + i]),
                      static_cast<unsigned char>(plain[16 + i] ^ pad[i]));
    }
}

TEST(PayloadCipher, RoundTripsAtTheNamedLengths) {
    // EncipherPayload draws its own salt and vector, so only the length and the round trip can be
    // checked.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 8192, 8193}) {
        const std::string plain = PlainOfLength(n);
        const std::string enc = EncipherPayload(plain);
        ASSERT_EQ(enc.size(), n + 16) << n;
        EXPECT_EQ(DecipherPayload(enc), plain) << n;
    }
}

TEST(PayloadCipher, EmptyTextGivesSixteenBytesAndBack) {
    const std::string enc = EncipherPayload("");
    EXPECT_EQ(enc.size(), 16u);
    EXPECT_EQ(DecipherPayload(enc), "");
}

TEST(PayloadCipher, FewerThanSixteenBytesDecipherToEmpty) {
    for (std::size_t n = 0; n < 16; ++n)
        EXPECT_EQ(DecipherPayload(std::string(n, 'x')), "") << n;
    TplDCPcrypt2 c;
    // TplDCPcrypt2::Decrypt, given 15 characters, returns empty just as DecipherPayload does.
    EXPECT_EQ(c.Decrypt("123456789012345"), "");
}

TEST(PayloadCipher, TwoEnciphermentsDifferAndBothDecipher) {
    const std::string plain = "same text, twice";
    const std::string a = EncipherPayload(plain);
    const std::string b = EncipherPayload(plain);
    EXPECT_NE(a, b);
    // Both the salt (bytes 0 to 7) and the vector (bytes 8 to 15) are drawn fresh on each call.
    EXPECT_NE(a.substr(0, 8), b.substr(0, 8));
    EXPECT_NE(a.substr(8, 8), b.substr(8, 8));
    EXPECT_EQ(DecipherPayload(a), plain);
    EXPECT_EQ(DecipherPayload(b), plain);
}

TEST(PayloadCipher, BadSaltOrVectorSizeGivesEmpty) {
    // The salt and the vector must each be exactly 8 bytes. A 7-byte salt or a 9-byte vector gives
    // an empty result.
    EXPECT_EQ(pelorin::net::detail::EncipherWith("x", "1234567", "12345678"), "");
    EXPECT_EQ(pelorin::net::detail::EncipherWith("x", "12345678", "123456789"), "");
}

TEST(PayloadCipher, SafeFromSeveralThreads) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    std::vector<std::set<std::string>> salts(8);
    // Eight threads each make 300 round trips. Plaintext lengths vary per thread, from t * 37 up
    // to t * 37 + 299.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const std::string plain = PlainOfLength(static_cast<std::size_t>(t * 37 + i));
                const std::string enc = EncipherPayload(plain);
                // Each thread writes only its own set, so the sets need no locking. They are
                // merged only after every thread has joined.
                salts[t].insert(enc.substr(0, 16));
                if (DecipherPayload(enc) != plain)
                    ++failures;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::string> all;
    for (const auto& s : salts)
        all.insert(s.begin(), s.end());
    // All 2400 headers, salt and vector together, must be distinct across threads.
    EXPECT_EQ(all.size(), 8u * 300u); // no salt and vector repeated
}

// Salts and vectors come from a per-thread pool of kernel random bytes; a
// forked child must not hand out the parent's remaining bytes again.
TEST(PayloadCipher, ForkedChildDrawsFreshSaltAndVector) {
    // This first call fills the parent's pool, so the child starts with bytes already drawn into
    // it.
    ASSERT_EQ(EncipherPayload("warm up the pool").size(), 32u);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child sends its header through the pipe. _exit skips the parent's exit handlers and
        // test teardown in the child.
        const std::string header = EncipherPayload("").substr(0, 16);
        _exit(write(fds[1], header.data(), header.size()) == 16 ? 0 : 1);
    }
    // The parent draws its next header from the same point in the pool that the child inherited.
    const std::string mine = EncipherPayload("").substr(0, 16);
    std::string childs(16, '\0');
    ASSERT_EQ(read(fds[0], childs.data(), 16), 16);
    int status = 0;
    // The child is reaped before the pipe ends are closed.
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(fds[1]);
    // The two headers must differ, so the child did not reuse the parent's leftover random bytes.
    EXPECT_NE(mine, childs);
}

} // namespace
