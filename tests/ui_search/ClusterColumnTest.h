#pragma once

#include <QObject>

// The item-cluster column of the result lists: what it shows for the
// clusters a server tells, and a search in the window against pelorind
// whose item three markets carry.
class ClusterColumnTest : public QObject {
    Q_OBJECT
private slots:
    void columnShowsTheClusterLine_data();
    void columnShowsTheClusterLine();
    void searchFetchesClustersAfterTheRows();
};
