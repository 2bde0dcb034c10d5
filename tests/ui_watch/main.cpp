/*
 * Entry point passing argc and argv to RunQtTests for WatchWindowTest.
 */
#include "WatchWindowTest.h"
#include "support/QtTestMain.h"

int main(int argc, char** argv) {
    return pelorin::test::RunQtTests<WatchWindowTest>(argc, argv);
}
