// Runs the test classes of the search part in one program (one pelorind).
#include "ResultListTest.h"
#include "SearchWindowTest.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    {
        SearchWindowTest t;
        failed += QTest::qExec(&t, argc, argv);
    }
    {
        ResultListTest t;
        failed += QTest::qExec(&t, argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
