// Runs the widget tests of the web content in one program (one pelorind).
#include "WebPanelsTest.h"
#include "support/QtTestMain.h"

int main(int argc, char** argv) {
    return pelorin::test::RunQtTests<WebPanelsTest>(argc, argv);
}
