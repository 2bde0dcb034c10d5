// One instance per name: a second start (another process) finds the named
// mutex taken and activates the first through the window it registered.
#include "platform/SingleInstance.h"

#include "platform/FileVersion.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace pelorin::platform {
namespace {

int g_argc = 1;
char g_name[] = "win_single_instance";
char* g_argv[] = {g_name, nullptr};

// Started by the test as the second instance: exit status 0 when it found the
// name taken (and sent the activation), 1 when it got the name itself.
constexpr const char* kSecondSwitch = "--second-instance";

QString MutexName() {
    return QStringLiteral("MUTEX_PELORINZEPHKORN_TEST");
}

TEST(SingleInstance, SecondStartActivatesTheFirstAndEnds) {
    QCoreApplication app(g_argc, g_argv);
    TplSingleInstance first(MutexName());
    ASSERT_TRUE(first.TryAcquire());
    bool activated = false;
    QEventLoop loop;
    QObject::connect(&first, &TplSingleInstance::activateRequested, [&] {
        activated = true;
        loop.quit();
    });
    QProcess second;
    second.start(RunningProgramPath(), {QString::fromLatin1(kSecondSwitch)});
    ASSERT_TRUE(second.waitForStarted());
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << "the second start got the name";
    EXPECT_TRUE(activated);
}

TEST(SingleInstance, TheNameIsFreeAgainOnceTheFirstEnds) {
    {
        TplSingleInstance first(MutexName());
        ASSERT_TRUE(first.TryAcquire());
    }
    TplSingleInstance again(MutexName());
    EXPECT_TRUE(again.TryAcquire());
}

} // namespace
} // namespace pelorin::platform

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], pelorin::platform::kSecondSwitch) == 0) {
        pelorin::platform::TplSingleInstance second(pelorin::platform::MutexName());
        return second.TryAcquire() ? 1 : 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
