// Runs the widget tests of the web content in one program (one pelorind).
#include "WebPanelsTest.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebPanelsTest t;
    return QTest::qExec(&t, argc, argv);
}
