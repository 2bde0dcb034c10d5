#pragma once

// A web host that misbehaves on purpose, on a free loopback port in the
// calling thread's event loop: it answers every request with an HTTP error
// status, with bytes that are no HTTP at all, or not at all.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace pelorin::test {

class ScriptedWebHost : public QObject {
public:
    enum class Answer { Status404, Status500, Garbage, Silent };

    explicit ScriptedWebHost(Answer answer) : Mode(answer) {
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }

private:
    void Accept() {
        while (QTcpSocket* socket = Server.nextPendingConnection()) {
            socket->setParent(this); // a silent host keeps its peers open
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                switch (Mode) {
                case Answer::Status404:
                case Answer::Status500: {
                    const QByteArray body = "<html><body>error</body></html>";
                    socket->write((Mode == Answer::Status404 ? "HTTP/1.1 404 Not Found\r\n"
                                                             : "HTTP/1.1 500 Server Error\r\n") +
                                  QByteArray("Content-Type: text/html\r\nContent-Length: ") +
                                  QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                    break;
                }
                case Answer::Garbage:
                    socket->write(QByteArray("\x01\x02\xFF garbage \x00\x7F\r\n\r\n", 18));
                    socket->disconnectFromHost();
                    break;
                case Answer::Silent:
                    break;
                }
            });
        }
    }

    Answer Mode;
    QTcpServer Server;
};

} // namespace pelorin::test
