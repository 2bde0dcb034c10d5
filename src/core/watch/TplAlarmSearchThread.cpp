/*
 * Runs one watch worker on its own QThread: it connects, then either scans or registers one entry,
 * sends the client report and finally tells the owner it has finished. Every step that touches the
 * list or the owner goes through Link->Run, whose blocking hand-over makes it safe for the lambdas
 * to capture locals by reference. Each step locks the weak pointers first and does nothing once
 * the list or the entry is gone.
 */
#include "core/watch/TplAlarmSearchThread.h"

#include "core/net/Exchange.h"
#include "core/net/TplSocket.h"
#include "core/watch/WatchRequests.h"

namespace pelorin::watch {

TplAlarmSearchThread::TplAlarmSearchThread(const WatchWorkerSetup& setup)
    : List(setup.List), EntryIndex(setup.EntryIndex), MemberKey(setup.MemberKey), Link(setup.Link),
      Owner(setup.Owner), Endpoint(setup.Endpoint), OsVersionText(setup.OsVersionText) {
    // Info is copied here, so the registration request is built from the conditions as they stood
    // when the worker was set up, without reading the entry from this thread.
    if (setup.EntryIndex >= 0 && setup.List) {
        if (auto entry = setup.List->SharedWatchAt(setup.EntryIndex)) {
            Entry = entry;
            EntryInfo = entry->Info;
        }
    }
}

void TplAlarmSearchThread::run() {
    net::TplSocket socket(Endpoint.ClientVersion);
    const bool connected =
        socket.Connect(Endpoint.ServerAddress, net::kConnectTimeoutMs, net::kReadTimeoutMs);
    // Only a registration reports the connection failure; a failed scan goes straight to the
    // finish notice.
    if (!connected && !ScanMode()) {
        Link->Run([&] {
            const auto entry = Entry.lock();
            const auto list = List.lock();
            if (entry && list && list->IndexOfEntry(entry.get()) >= 0)
                Owner->WatchRegistrationFailed(*entry, socket.ErrorCode, socket.ErrorText);
        });
    }
    if (connected) {
        if (ScanMode()) {
            if (ScanWatches(socket, MemberKey, ReplyText) && !ReplyText.empty()) {
                // ApplyWatchResults, then the alarm, each on the owner's thread.
                Link->Run([&] {
                    const auto list = List.lock();
                    if (!list)
                        return;
                    list->LastDecode = DecodeWatchResults(*list, ReplyText);
                    RowCount = WatchRowCount(list->LastDecode);
                    Owner->WMWatchResults(RowCount);
                });
                ReplyText.clear();
                Link->Run([&] {
                    if (List.lock())
                        Owner->RaiseWatchAlarm(RowCount);
                });
            }
        } else if (!Entry.expired()) {
            // The network exchange runs on this thread, outside the hand-over; an empty id means
            // it failed.
            const std::optional<int> id = RegisterWatch(socket, EntryInfo);
            Link->Run([&] {
                const auto entry = Entry.lock();
                const auto list = List.lock();
                if (!entry || !list || list->IndexOfEntry(entry.get()) < 0)
                    return; // deleted meanwhile: not touched
                if (id) {
                    entry->WatchID = *id;
                    Owner->WatchRegistered(*entry);
                } else {
                    Owner->WatchRegistrationFailed(*entry, socket.ErrorCode, socket.ErrorText);
                }
            });
        }
        // The report goes over the same connection after either mode.
        net::SendClientReport(socket, OsVersionText); // a failure is ignored
    }
    // The finish notice comes whether or not the connection worked, but only while the list still
    // exists.
    Link->Run([&] {
        if (List.lock())
            Owner->NotifyWatchFinished(ScanMode());
    });
}

bool StartWatchWorker(const WatchWorkerSetup& setup) {
    TplAlarmSearchThread* worker = nullptr;
    // new can throw, for example bad_alloc; that is reported as false.
    try {
        worker = new TplAlarmSearchThread(setup);
    } catch (...) {
        return false;
    }
    // deleteLater on finished frees the worker after run returns, on the thread that owns the
    // object.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

} // namespace pelorin::watch
