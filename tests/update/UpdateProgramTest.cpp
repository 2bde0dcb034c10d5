// End to end over pelorind's web host: "pelorind publish" writes release B,
// "pelorind --release" serves it, and "pelorin --check-update" / "pelorin
// --update" bring an installed program A up to B without a display.
#include "pelorin/version.h"
#include "support/PelorindFixture.h"
#include "update/ProgramRelease.h"
#include "update/UpdateTestSupport.h"

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using pelorin::test::BuildDir;
using pelorin::test::NextVersion;
using pelorin::test::ReadFile;
using pelorin::test::WriteFile;
using Outcome = pelorin::test::ProgramOutcome;

// Lets the tests pass the program as a filesystem path with Qt arguments.
Outcome RunProgram(const std::filesystem::path& program, const QStringList& args) {
    return pelorin::test::RunProgramFile(program, args);
}

// A is the built program copied into "app" with a page and a leftover file. B is the same program
// with its version stamp raised and a new page. The release is published to disk before the server
// is started on it.
class UpdateProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto built = pelorin::test::BuiltProgram();
        std::filesystem::create_directories(App());
        std::filesystem::copy_file(built, App() / "pelorin");
        WriteFile(App() / "ncb.htm", "page of A");
        // "old.txt" is the file the publish step's "--delete" names, so the update must remove it.
        WriteFile(App() / "old.txt", "left over from A");

        // B: the program with its stamp changed, and a new page.
        std::string error;
        ASSERT_TRUE(
            pelorin::test::CopyWithVersion(built, Work.Path() / "b" / "pelorin", VersionB, error))
            << error;
        WriteFile(Work.Path() / "b" / "ncb.htm", "page of B");
        const Outcome published =
            RunProgram(BuildDir() / "server" / "pelorind",
                       {"publish", Release(), "--delete", "old.txt",
                        QString::fromStdString((Work.Path() / "b" / "pelorin").string()),
                        QString::fromStdString((Work.Path() / "b" / "ncb.htm").string())});
        ASSERT_EQ(published.exitCode, 0) << published.err;

        pelorin::test::PelorindProcess::Options options;
        options.listings = 100;
        options.extraArgs = {"--release", Release().toStdString()};
        Server = std::make_unique<pelorin::test::PelorindProcess>(options);
        ASSERT_TRUE(Server->Start(error)) << error;
    }

    std::filesystem::path App() const { return Work.Path() / "app"; }
    QString Release() const { return QString::fromStdString((Work.Path() / "release").string()); }
    QString Host() const { return QString::fromStdString(Server->webHostUrl); }

    // VersionB is declared first so it is set before SetUp uses it.
    const std::string VersionB = NextVersion(PELORIN_VERSION);
    pelorin::test::TempFolder Work;
    std::unique_ptr<pelorin::test::PelorindProcess> Server;
};

TEST_F(UpdateProgramTest, UpdatesAToBAndReportsB) {
    const auto program = App() / "pelorin";
    Outcome check = RunProgram(program, {"--check-update", "--web-host", Host()});
    // Exit status 10 means there is work to do. Each N line is printed with its hash after the
    // name, which is why the patterns end in a blank.
    EXPECT_EQ(check.exitCode, 10) << check.err;
    EXPECT_NE(check.out.find("N pelorin_" + VersionB + ".icf "), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("N ncb.htm.icf "), std::string::npos);
    EXPECT_NE(check.out.find("D old.txt.icf"), std::string::npos);

    const Outcome update = RunProgram(program, {"--update", "--web-host", Host()});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_EQ(RunProgram(program, {"--version"}).out, VersionB + "\n");
    EXPECT_EQ(ReadFile(App() / "ncb.htm"), "page of B");
    // Unlike TplUpdateRun on its own, "--update" also swaps the staged "sm" into place, so it is
    // gone afterwards. Only "pelorin" and "ncb.htm" remain.
    EXPECT_FALSE(std::filesystem::exists(App() / "old.txt"));
    EXPECT_FALSE(std::filesystem::exists(App() / "sm"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(App()), {}), 2)
        << "no working file is left";

    // Once B is in place, the check finds nothing to do (status 0), and a second update is a no-op
    // that also succeeds.
    check = RunProgram(program, {"--check-update", "--web-host", Host()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(RunProgram(program, {"--update", "--web-host", Host()}).exitCode, 0);
}

// A signature failure gives status 4 for both options, and so does a host that refuses connections
// (port 1). Options that clash, or "--web-host" without a value, give 64 before any network work.
// The snapshot proves that none of these runs touched the folder.
TEST_F(UpdateProgramTest, AFailedCheckExitsWithItsStatusAndChangesNothing) {
    const auto before = pelorin::test::Snapshot(App());
    // A list changed after it was signed.
    WriteFile(Work.Path() / "release" / "plicf.lst",
              ReadFile(Work.Path() / "release" / "plicf.lst") + "D ncb.htm.icf\r\n");
    for (const char* option : {"--check-update", "--update"}) {
        const Outcome outcome = RunProgram(App() / "pelorin", {option, "--web-host", Host()});
        EXPECT_EQ(outcome.exitCode, 4) << option;
        EXPECT_NE(outcome.err.find("signature"), std::string::npos) << outcome.err;
    }
    const Outcome unreachable =
        RunProgram(App() / "pelorin", {"--check-update", "--web-host", "http://127.0.0.1:1"});
    EXPECT_EQ(unreachable.exitCode, 4);
    EXPECT_EQ(RunProgram(App() / "pelorin", {"--check-update", "--update"}).exitCode, 64);
    EXPECT_EQ(RunProgram(App() / "pelorin", {"--update", "--web-host"}).exitCode, 64);
    EXPECT_EQ(pelorin::test::Snapshot(App()), before);
}

} // namespace

namespace {

TEST(UpdateProgramStop, InterruptStopsTheRunAndLeavesTheProgram) {
    pelorin::test::TempFolder work;
    const auto app = work.Path() / "app";
    std::filesystem::create_directories(app);
    std::filesystem::copy_file(pelorin::test::BuiltProgram(), app / "pelorin");
    pelorin::test::TestWebHost host;
    // The real stream is padded with 1 MiB and served slowly, so the download is still under way
    // when the interrupt arrives.
    pelorin::test::PublishToHost(host, work.Path(), {{"data.bin", std::string(400000, 'd')}}, "1");
    const std::string icf = "/plupdate/data.bin_1.icf";
    host.Put(icf, ReadFile(work.Path() / "release" / "data.bin_1.icf") + std::string(1 << 20, 'x'),
             pelorin::test::TestWebHost::Mode::Trickle);
    const auto before = pelorin::test::Snapshot(app);

    QProcess process;
    process.start(QString::fromStdString((app / "pelorin").string()),
                  {"--update", "--web-host", QString::fromStdString(host.Url())});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Interrupted once the download is under way.
    for (int i = 0; i < 200 && host.Requests(icf) == 0; ++i)
        process.waitForFinished(50);
    // Exactly one request shows the download started and was not retried.
    ASSERT_EQ(host.Requests(icf), 1);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
    // An interrupted run exits normally with status 1, and the folder is byte for byte as before.
    EXPECT_EQ(pelorin::test::Snapshot(app), before);
}

} // namespace
