#pragma once

// A web host of one file for the window's start: answers GET path with the
// given body (200), anything else with 404. Runs in the calling thread's
// event loop, on a free loopback port.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace pelorin::test {

class TinyWebHost : public QObject {
public:
    explicit TinyWebHost(QByteArray body, QByteArray path = "/plupdate/server.txt")
        : Body(std::move(body)), Path(std::move(path)) {
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }
    int Requests = 0;

private:
    void Accept() {
        while (QTcpSocket* socket = Server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                Request += socket->readAll();
                if (!Request.contains("\r\n\r\n"))
                    return;
                ++Requests;
                const bool found = Request.startsWith("GET " + Path + " ");
                Request.clear();
                const QByteArray body = found ? Body : QByteArray("not found");
                socket->write((found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n") +
                              QByteArray("Content-Type: text/plain\r\nContent-Length: ") +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer Server;
    QByteArray Body;
    QByteArray Path;
    QByteArray Request;
};

} // namespace pelorin::test
