// pelorind's side of the update: the publish command's arguments and
// refusals, and the web host serving a published folder (only the names its
// list carries) or signing a folder of plain files with the development key.
#include "core/update/FileList.h"
#include "core/update/VersionCheck.h"
#include "pelorin/version.h"
#include "server/release/Publish.h"
#include "server/release/PublishedRelease.h"
#include "support/PelorindFixture.h"
#include "update/UpdateTestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using pelorin::test::ReadFile;
using pelorin::test::WriteFile;

// Runs the publish command inside this process rather than as a child. It returns RunPublish's
// status and hands back the error stream when asked. The cases below show the statuses in use: 2
// for argument-shape errors, 1 for inputs that are refused, and 0 for success.
int Publish(const std::vector<std::string>& args, std::string* errText = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = pelorind::RunPublish(args, out, err);
    if (errText != nullptr)
        *errText = err.str();
    return status;
}

// pelorind on loopback serving the release folder dir; null when it does
// not start.
std::unique_ptr<pelorin::test::PelorindProcess> Serve(const std::filesystem::path& dir) {
    pelorin::test::PelorindProcess::Options options;
    options.listings = 100;
    // The --release argument points the spawned pelorind at the folder to serve.
    options.extraArgs = {"--release", dir.string()};
    auto server = std::make_unique<pelorin::test::PelorindProcess>(options);
    std::string error;
    // ADD_FAILURE records a failure without stopping the test, and the caller gets null. Each
    // caller must ASSERT_TRUE on the result before dereferencing it.
    if (!server->Start(error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return server;
}

// Each case checks the status, a fragment of the error text, and that nothing reached the release
// folder. A refusal must never leave a plicf.lst behind.
TEST(ReleasePublish, RefusesWhatAListCannotCarry) {
    pelorin::test::TempFolder work;
    const std::string dir = (work.Path() / "rel").string();
    WriteFile(work.Path() / "good.txt", "x");
    WriteFile(work.Path() / "bad_name.txt", "x");
    WriteFile(work.Path() / "key", std::string(64, 'z'));
    const std::string good = (work.Path() / "good.txt").string();
    // This test program carries the build's version stamp.
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"),
                               work.Path() / "pelorin");
    // The stamp of this copy is PELORIN_VERSION, so the last case can predict the exact mismatch
    // message.
    const std::string stamped = (work.Path() / "pelorin").string();
    // The table shows that "-x" is read as a file name, which gives status 1, and not as an
    // unknown option, which gives status 2. A key file of 64 non-hex characters is rejected with
    // status 2.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "usage"},
        {{dir}, 2, "usage"},
        {{dir, "--version"}, 2, "needs a value"},
        {{dir, good, "--delete"}, 2, "--delete needs a value"},
        {{dir, good, "--signing-key"}, 2, "--signing-key needs a value"},
        {{dir, "-x", good}, 1, "cannot read -x"},
        {{dir, "--bogus", good}, 2, "unknown argument"},
        {{dir, "--signing-key", (work.Path() / "key").string(), good}, 2, "not a key file"},
        {{dir, (work.Path() / "bad_name.txt").string()}, 1, "cannot hold"},
        {{dir, (work.Path() / "absent").string()}, 1, "cannot read"},
        {{dir, "--version", "1 2", good}, 1, "version"},
        {{dir, "--delete", "../x", good}, 1, "cannot hold"},
        {{dir, "--version", "9.9.9.9", good, stamped},
         1,
         "is stamped " PELORIN_VERSION ", not 9.9.9.9"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(Publish(c.args, &err), c.status) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(work.Path() / "rel" / "plicf.lst")) << c.says;
    }
}

TEST(ReleasePublish, WritesHashedSignedListWithItsOwnKey) {
    pelorin::test::TempFolder work;
    WriteFile(work.Path() / "data.txt", "hello");
    const std::string seed(64, 'c');
    WriteFile(work.Path() / "key", seed + "\n");
    // The key file is 64 hex characters with a trailing newline, and the newline is accepted. The
    // call also asks to delete old.bin and publish data.txt as version 3.
    ASSERT_EQ(Publish({(work.Path() / "rel").string(), "--version", "3", "--signing-key",
                       (work.Path() / "key").string(), "--delete", "old.bin",
                       (work.Path() / "data.txt").string()}),
              0);
    const std::string list = ReadFile(work.Path() / "rel" / "plicf.lst");
    // The list has one CRLF-terminated line per action. A new file appears as N, its stored name
    // name_version.icf and the SHA-256 of its content. A delete appears as D and name.icf.
    EXPECT_EQ(list, "N data.txt_3.icf " + pelorin::test::Sha256("hello") + "\r\nD old.bin.icf\r\n");
    const std::string signature = ReadFile(work.Path() / "rel" / "plicf.lst.sig");
    // Signed with the key given, not with the development key.
    unsigned char seedBytes[crypto_sign_SEEDBYTES];
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // The public key is rebuilt from the same seed with libsodium and hex-encoded, because
    // VerifyListSignature takes a hex key.
    sodium_hex2bin(seedBytes, sizeof seedBytes, seed.data(), seed.size(), nullptr, nullptr,
                   nullptr);
    crypto_sign_seed_keypair(publicKey, secretKey, seedBytes);
    char publicHex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
    sodium_bin2hex(publicHex, sizeof publicHex, publicKey, sizeof publicKey);
    EXPECT_TRUE(pelorin::update::VerifyListSignature(list, signature, publicHex));
    // This check proves the signature came from the given key: the development key must fail on
    // it.
    EXPECT_FALSE(
        pelorin::update::VerifyListSignature(list, signature, pelorin::update::ReleasePublicKey()));
    EXPECT_TRUE(std::filesystem::exists(work.Path() / "rel" / "data.txt_3.icf"));
    // Every entry left in the folder must be the list, its signature or a published .icf file.
    // Anything else would be a leftover temporary file.
    for (const auto& item : std::filesystem::directory_iterator(work.Path() / "rel"))
        EXPECT_EQ(item.path().extension(), item.path().filename() == "plicf.lst"       ? ".lst"
                                           : item.path().filename() == "plicf.lst.sig" ? ".sig"
                                                                                       : ".icf")
            << "no temporary file is left";
}

TEST(ReleaseServing, ServesOnlyWhatThePublishedListNames) {
    pelorin::test::TempFolder work;
    WriteFile(work.Path() / "ncb.htm", "page");
    WriteFile(work.Path() / "pelorin", "program");
    ASSERT_EQ(Publish({(work.Path() / "rel").string(), "--version", "7.7",
                       (work.Path() / "ncb.htm").string(), (work.Path() / "pelorin").string()}),
              0);
    // secret.icf is dropped into the folder after publishing, so it is absent from the list.
    WriteFile(work.Path() / "rel" / "secret.icf", "not listed");
    const auto served = Serve(work.Path() / "rel");
    ASSERT_TRUE(served);
    const pelorin::test::PelorindProcess& server = *served;

    // Served files live under /plupdate/, and the list must match the published one byte for byte.
    const auto list = server.HttpGet("/plupdate/plicf.lst");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, ReadFile(work.Path() / "rel" / "plicf.lst"));
    const auto signature = server.HttpGet("/plupdate/plicf.lst.sig");
    ASSERT_TRUE(signature);
    EXPECT_TRUE(pelorin::update::VerifyListSignature(*list, *signature,
                                                     pelorin::update::ReleasePublicKey()));
    EXPECT_EQ(server.HttpGet("/plupdate/ncb.htm_7.7.icf"),
              ReadFile(work.Path() / "rel" / "ncb.htm_7.7.icf"));
    // The keyword panel names the published program version.
    const auto page = server.HttpGet("/pelorin/recentkeyword.php");
    ASSERT_TRUE(page);
    // The page served by this pelorind counts as current for 7.7, the version just published, and
    // not for 1.0.
    EXPECT_FALSE(pelorin::update::IsPublishedVersionCurrent(*page, "1.0"));
    EXPECT_TRUE(pelorin::update::IsPublishedVersionCurrent(*page, "7.7"));
    int status = 0;
    // A refused fetch gives an empty result and reports the HTTP status through the pointer. An
    // unlisted file gets 404 even though it sits in the folder.
    EXPECT_FALSE(server.HttpGet("/plupdate/secret.icf", &status));
    EXPECT_EQ(status, 404);
}

// Here nothing is published and the folder holds only a plain ncb.htm. The served list still names
// it as ncb.htm_ followed by some version. The list is signed so that the development key verifies
// it.
TEST(ReleaseServing, AFolderOfPlainFilesIsSignedWithTheDevelopmentKey) {
    pelorin::test::TempFolder work;
    WriteFile(work.Path() / "rel" / "ncb.htm", "page");
    const auto served = Serve(work.Path() / "rel");
    ASSERT_TRUE(served);
    const pelorin::test::PelorindProcess& server = *served;
    const auto list = server.HttpGet("/plupdate/plicf.lst");
    const auto signature = server.HttpGet("/plupdate/plicf.lst.sig");
    ASSERT_TRUE(list && signature);
    EXPECT_NE(list->find("N ncb.htm_"), std::string::npos);
    EXPECT_TRUE(pelorin::update::VerifyListSignature(*list, *signature,
                                                     pelorin::update::ReleasePublicKey()));
}

} // namespace
