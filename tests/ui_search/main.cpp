// Runs the test classes of the search part in one program (one pelorind).
#include "ClusterColumnTest.h"
#include "PriceHistoryTest.h"
#include "ResultListTest.h"
#include "SearchWindowTest.h"
#include "support/QtTestMain.h"

int main(int argc, char** argv) {
    return pelorin::test::RunQtTests<SearchWindowTest, ResultListTest, ClusterColumnTest,
                                     PriceHistoryTest>(argc, argv);
}
