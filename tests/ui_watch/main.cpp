#include "WatchWindowTest.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WatchWindowTest t;
    return QTest::qExec(&t, argc, argv);
}
