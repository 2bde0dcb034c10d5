#pragma once

// The main of the widget tests written with Qt Test: one QApplication on
// main's stack (see main/WidgetTestMain.cpp for why), then each test class
// in turn, so that the classes of one program share its fixtures.
#include <QApplication>
#include <QtTest>

namespace pelorin::test {

template <class... TestClasses> int RunQtTests(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int failed = 0;
    const auto run = [&](auto&& test) { failed += QTest::qExec(&test, argc, argv); };
    (run(TestClasses{}), ...);
    return failed == 0 ? 0 : 1;
}

} // namespace pelorin::test
