// The version check and the update run against a web host on loopback:
// what a successful run puts in place, and that every way a run can fail
// leaves the program folder exactly as it was.
#include "core/update/UpdateRun.h"

#include "core/update/UpdateFiles.h"
#include "server/release/Signing.h"
#include "update/UpdateTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace pelorin::update {
namespace {

using test::TestWebHost;

// The folder holds A at version 1.0, an old page, "old.txt" for release 2.0 to delete, and
// "keep.txt", which the release never names and which must survive.
class UpdateRunTest : public ::testing::Test {
public:
    void SetUp() override {
        test::WriteFile(Folder() / "pelorin", "v=1.0\nprogram A");
        test::WriteFile(Folder() / "ncb.htm", "old page");
        test::WriteFile(Folder() / "old.txt", "to be deleted");
        test::WriteFile(Folder() / "keep.txt", "not in the list");
        test::PublishToHost(Host, Work.Path(), {{"pelorin", ProgramB}, {"ncb.htm", "new page"}},
                            "2.0", {"old.txt"});
    }

    std::filesystem::path Folder() const { return Program.Path() / "app"; }

    bool Check(std::string& actions, std::string& error) {
        return CheckForUpdates(Host.Url(), Folder(), &test::PrefixVersion, actions, error);
    }

    // The published list with a change, signed again with the development key.
    void PutSignedList(const std::string& list) {
        Host.Put("/plupdate/plicf.lst", list);
        Host.Put("/plupdate/plicf.lst.sig",
                 *pelorind::SignList(list, pelorind::DevelopmentSigningSeed()));
    }
    // Reads the published list from the release folder, which host-side changes do not alter.
    std::string List() { return test::ReadFile(Work.Path() / "release" / "plicf.lst"); }
    std::string Icf(const std::string& name) {
        return test::ReadFile(Work.Path() / "release" / name);
    }

    // The check uses EXPECT, so a failed check still runs the update with whatever actions it
    // produced.
    int Run(TplUpdateRun& run) {
        std::string actions;
        std::string error;
        EXPECT_TRUE(Check(actions, error)) << error;
        return run.RunUpdate(actions);
    }

    // An incompressible 300 KiB body keeps pelorin_2.0.icf large enough for slow serving,
    // cancelling after 2000 bytes and the 64 KiB size limit below.
    const std::string ProgramB = "v=2.0\n" + test::Incompressible(300 * 1024, 7);
    test::TempFolder Program;
    test::TempFolder Work;
    TestWebHost Host;
};

TEST_F(UpdateRunTest, PutsEveryFileInPlaceAndDeletesTheDLines) {
    std::string actions;
    std::string error;
    ASSERT_TRUE(Check(actions, error)) << error;
    // Two newlines mean three lines: pelorin, ncb.htm and the D line for "old.txt".
    EXPECT_EQ(std::count(actions.begin(), actions.end(), '\n'), 2) << actions;

    TplUpdateRun run(Host.Url(), Folder(), &test::PrefixVersion);
    std::vector<std::pair<int, int>> files;
    std::vector<std::int64_t> ends;
    run.Progress.FileProgress = [&](int index, int total) { files.emplace_back(index, total); };
    run.Progress.WorkEnd = [&](std::int64_t count) { ends.push_back(count); };
    // RunUpdate stages the new main program as "sm" and leaves "pelorin" untouched. The swap is a
    // separate step.
    ASSERT_EQ(run.RunUpdate(actions), UpdateSucceeded) << run.ErrorText();

    EXPECT_TRUE(run.MainProgramStaged());
    const auto after = test::Snapshot(Folder());
    const std::map<std::string, std::string> expected = {{"ncb.htm", "new page"},
                                                         {"keep.txt", "not in the list"},
                                                         {"pelorin", "v=1.0\nprogram A"},
                                                         {"sm", ProgramB}};
    EXPECT_EQ(after, expected); // no working or staged file is left behind
    EXPECT_EQ(files, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(ends.size(), 2u);
    // The D line downloads nothing, so only two ends are reported. The second end reports the byte
    // count of pelorin_2.0.icf, so work is counted in compressed bytes.
    EXPECT_EQ(ends[1], static_cast<std::int64_t>(Icf("pelorin_2.0.icf").size()));
    EXPECT_TRUE(std::filesystem::status(Folder() / "sm").permissions() >=
                std::filesystem::perms::owner_exec);

    // After SwapInMainProgram moves "sm" over "pelorin", the check finds no work left.
    ASSERT_TRUE(SwapInMainProgram(Folder(), error)) << error;
    EXPECT_EQ(test::ReadFile(Folder() / "pelorin"), ProgramB);
    ASSERT_TRUE(Check(actions, error));
    EXPECT_EQ(actions, "") << "after the update the program is current";
}

TEST_F(UpdateRunTest, AListOfOtherFilesOnlyReplacesThemAndStagesNoProgram) {
    // Republishing only the page with no version makes a list without the program. Removing the
    // program's stream would make any attempt to fetch it fail.
    test::PublishToHost(Host, Work.Path(), {{"ncb.htm", "newer page"}}, "");
    Host.Remove("/plupdate/pelorin_2.0.icf");
    TplUpdateRun run(Host.Url(), Folder(), &test::PrefixVersion);
    ASSERT_EQ(Run(run), UpdateSucceeded) << run.ErrorText();
    EXPECT_FALSE(run.MainProgramStaged());
    EXPECT_FALSE(std::filesystem::exists(Folder() / "sm"));
    EXPECT_EQ(test::ReadFile(Folder() / "ncb.htm"), "newer page");
}

TEST_F(UpdateRunTest, AFileListedTwiceIsPutInPlaceOnce) {
    test::PublishToHost(Host, Work.Path(), {{"ncb.htm", "newer page"}}, "");
    // Takes the first line of the new list, the page's N line.
    const std::string line = List().substr(0, List().find("\r\n"));
    TplUpdateRun run(Host.Url(), Folder(), &test::PrefixVersion);
    ASSERT_EQ(run.RunUpdate(line + "\r\n" + line), UpdateSucceeded) << run.ErrorText();
    EXPECT_EQ(test::ReadFile(Folder() / "ncb.htm"), "newer page");
    // Replaced names the page once even though the list named it twice.
    EXPECT_EQ(run.Replaced(), std::vector<std::string>{"ncb.htm"});
}

TEST_F(UpdateRunTest, EveryFailureLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        std::function<void(UpdateRunTest&, TplUpdateRun&)> arrange;
        int result;
    };
    const std::string programIcf = "/plupdate/pelorin_2.0.icf";
    const Case cases[] = {
        {"cancelled in the middle",
         [&](UpdateRunTest& t, TplUpdateRun& run) {
             // Served slowly, the stream is still arriving when the count passes 2000 and the
             // cancel is requested.
             t.Host.Put(programIcf, t.Icf("pelorin_2.0.icf"), TestWebHost::Mode::Trickle);
             run.Progress.Work = [&run](std::int64_t count) {
                 if (count > 2000)
                     run.RequestCancel(1);
             };
         },
         UpdateStopped},
        {"cut download",
         [&](UpdateRunTest& t, TplUpdateRun&) {
             t.Host.Put(programIcf, t.Icf("pelorin_2.0.icf"), TestWebHost::Mode::Cut);
         },
         UpdateDownloadFailed},
        {"missing file", [&](UpdateRunTest& t, TplUpdateRun&) { t.Host.Remove(programIcf); },
         UpdateDownloadFailed},
        {"corrupt stream",
         [&](UpdateRunTest& t, TplUpdateRun&) {
             std::string bytes = t.Icf("pelorin_2.0.icf");
             // XOR with 0x5A changes bytes 100–199, so the stream no longer decodes as it should.
             for (std::size_t i = 100; i < 200; ++i)
                 bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
             t.Host.Put(programIcf, bytes);
         },
         UpdateDownloadFailed},
        {"stream cut short but delivered whole",
         [&](UpdateRunTest& t, TplUpdateRun&) {
             const std::string bytes = t.Icf("pelorin_2.0.icf");
             // The host delivers all 50-byte-shorter content without error. Only the stream itself
             // shows it is incomplete.
             t.Host.Put(programIcf, bytes.substr(0, bytes.size() - 50));
         },
         UpdateDownloadFailed},
        {"bytes after the stream",
         [&](UpdateRunTest& t, TplUpdateRun&) {
             // Extra bytes after a complete stream also fail the download.
             t.Host.Put(programIcf, t.Icf("pelorin_2.0.icf") + "tail");
         },
         UpdateDownloadFailed},
        {"wrong hash",
         [&](UpdateRunTest& t, TplUpdateRun&) {
             std::string list = t.List();
             const std::string good = test::Sha256(t.ProgramB);
             // The re-signed list is genuine but carries another hash, so the inflated program
             // fails the hash check.
             list.replace(list.find(good), good.size(), test::Sha256("something else"));
             t.PutSignedList(list);
         },
         UpdateDownloadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp rewrites the folder's files and publishes again into the same folders, undoing
        // what the previous case changed.
        SetUp(); // a fresh release and program folder each time
        const auto before = test::Snapshot(Folder());
        TplUpdateRun run(Host.Url(), Folder(), &test::PrefixVersion);
        c.arrange(*this, run);
        EXPECT_EQ(Run(run), c.result);
        EXPECT_FALSE(run.ErrorText().empty());
        EXPECT_EQ(test::Snapshot(Folder()), before);
        // The next start finds the same work to do.
        std::string again;
        std::string error;
        // The second SetUp restores the release this case altered, so the check shows that the
        // failed run left the same three lines of work.
        SetUp();
        EXPECT_TRUE(Check(again, error));
        EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 2) << again;
    }
}

TEST_F(UpdateRunTest, AFullDiskLeavesTheFolderAsItWas) {
    const auto before = test::Snapshot(Folder());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without ignoring SIGXFSZ, a write past the size limit would kill the test process. With it
    // ignored, the write fails and the run must report it.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024; // no file of the process may grow past this
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TplUpdateRun run(Host.Url(), Folder(), &test::PrefixVersion);
    const int result = Run(run);
    // The limit and the handler are restored right after the run, before any assertion, so later
    // writes are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_EQ(result, UpdateDownloadFailed);
    EXPECT_NE(run.ErrorText().find("cannot write"), std::string::npos) << run.ErrorText();
    EXPECT_EQ(test::Snapshot(Folder()), before);
}

// Each case alters the signed list on the host. The check must fail, clear "stale" and request no
// program stream. This shows that downloads wait for a verified list.
TEST_F(UpdateRunTest, AListWithoutAGenuineSignatureFailsTheCheckAndFetchesNothing) {
    const struct {
        const char* name;
        std::function<void(UpdateRunTest&)> arrange;
    } cases[] = {
        {"missing signature", [](UpdateRunTest& t) { t.Host.Remove("/plupdate/plicf.lst.sig"); }},
        {"list changed after signing",
         [](UpdateRunTest& t) {
             t.Host.Put("/plupdate/plicf.lst", t.List() + "D keep.txt.icf\r\n");
         }},
        {"signed with another key",
         [](UpdateRunTest& t) {
             t.Host.Put("/plupdate/plicf.lst.sig",
                        *pelorind::SignList(t.List(), std::string(64, '1')));
         }},
        {"list not reachable", [](UpdateRunTest& t) { t.Host.Remove("/plupdate/plicf.lst"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto before = test::Snapshot(Folder());
        c.arrange(*this);
        std::string actions = "stale";
        std::string error;
        EXPECT_FALSE(Check(actions, error));
        EXPECT_EQ(actions, "");
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Host.Requests("/plupdate/pelorin_2.0.icf"), 0);
        EXPECT_EQ(test::Snapshot(Folder()), before);
    }
}

TEST(UpdateFiles, InflatesOneStreamAndReportsItsHash) {
    test::TempFolder folder;
    // Half incompressible bytes and half a repeated byte, so the stream holds both kinds of data.
    const std::string content = test::Incompressible(100000, 3) + std::string(100000, 'x');
    test::TestWebHost host;
    test::TempFolder work;
    test::PublishToHost(host, work.Path(), {{"data.bin", content}}, "1");
    std::string sha;
    std::string error;
    // Inflates the release file directly from disk. The host only serves as the publish target.
    ASSERT_TRUE(InflateUpdateFile(work.Path() / "release" / "data.bin_1.icf", folder.Path() / "out",
                                  sha, error))
        << error;
    EXPECT_EQ(test::ReadFile(folder.Path() / "out"), content);
    // The reported hash is that of the inflated bytes, and it matches hashing the written file.
    EXPECT_EQ(sha, test::Sha256(content));
    EXPECT_EQ(Sha256OfFile(folder.Path() / "out"), sha);
    EXPECT_FALSE(InflateUpdateFile(folder.Path() / "absent", folder.Path() / "out2", sha, error));
}

} // namespace
} // namespace pelorin::update
