/*
 * Tests TplSingleInstance and TplTerminationSignals. A TplSingleInstance claims a name: a second
 * holder of that name is refused, and the first is told through activateRequested.
 * TplTerminationSignals turns raised POSIX signals into a Qt signal. Every test first calls App()
 * so a QCoreApplication exists for the local sockets and the signal spies. The instance tests also
 * run inside a TempEnvironment, so HOME and XDG_RUNTIME_DIR point to a temporary folder.
 */
#include "platform/SingleInstance.h"

#include "TempEnvironment.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

using pelorin::platform::TplSingleInstance;

namespace {

// Creates one QCoreApplication for the whole test binary on the first call. The static argc and
// argv outlive it, as QCoreApplication requires.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_single_instance_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

TEST(SingleInstance, ASecondStartReachesTheFirst) {
    App();
    pelorin::test::TempEnvironment env;
    TplSingleInstance first("MUTEX_TEST_A");
    ASSERT_TRUE(first.TryAcquire());
    QSignalSpy activated(&first, &TplSingleInstance::activateRequested);

    TplSingleInstance second("MUTEX_TEST_A");
    EXPECT_FALSE(second.TryAcquire());
    // Activation arrives through the event loop, so wait() runs the loop when the signal has not
    // come yet.
    EXPECT_TRUE(activated.count() == 1 || activated.wait(5000));
    EXPECT_EQ(activated.count(), 1);

    // Another name is another program: both run.
    TplSingleInstance other("MUTEX_TEST_B");
    EXPECT_TRUE(other.TryAcquire());
}

TEST(SingleInstance, TheNameIsFreeAgainOnceTheFirstEnds) {
    App();
    pelorin::test::TempEnvironment env;
    {
        // Leaving this scope destroys the first holder, which must free the name for the next
        // TryAcquire.
        TplSingleInstance first("MUTEX_TEST_C");
        ASSERT_TRUE(first.TryAcquire());
    }
    TplSingleInstance again("MUTEX_TEST_C");
    EXPECT_TRUE(again.TryAcquire());
}

TEST(SingleInstance, ForeignBytesOnTheSocketAreIgnored) {
    App();
    pelorin::test::TempEnvironment env;
    TplSingleInstance first("MUTEX_TEST_D");
    ASSERT_TRUE(first.TryAcquire());
    QSignalSpy activated(&first, &TplSingleInstance::activateRequested);
    QLocalSocket socket;
    socket.connectToServer(first.SocketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // Bytes other than the activation message must not raise activateRequested. The 300 ms wait
    // gives a wrongly raised signal time to show up.
    socket.write("hello, anybody there?");
    socket.waitForBytesWritten(1000);
    activated.wait(300);
    EXPECT_EQ(activated.count(), 0);
}

TEST(TerminationSignals, ArriveAsAQtSignal) {
    App();
    pelorin::platform::TplTerminationSignals termination;
    QSignalSpy requested(&termination,
                         &pelorin::platform::TplTerminationSignals::terminationRequested);
    // Both signals are raised in this process and must arrive as two Qt signals in the order they
    // were raised.
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    ASSERT_TRUE(requested.count() == 2 || requested.wait(5000));
    // The first wait may return after only one signal, so it waits once more for the second.
    if (requested.count() < 2)
        requested.wait(1000);
    ASSERT_EQ(requested.count(), 2);
    EXPECT_EQ(requested[0][0].toInt(), SIGTERM);
    EXPECT_EQ(requested[1][0].toInt(), SIGHUP);
}
