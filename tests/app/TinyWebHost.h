/*
 * Serves fixed bodies over plain HTTP/1.0 from a loopback port the system picks, so a test can
 * point the program at Url(). The constructor registers and counts the start path; Serve adds more
 * paths; each request is answered from Files and its connection closed. ServeCurrentRelease adds
 * an empty release list with a signature made from a seed given at build time.
 */
#pragma once

// A small web host for the window's start: answers GET path with the given
// body (200), anything else with 404. Runs in the calling thread's event
// loop, on a free loopback port.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <sodium.h>
#include <string>

namespace pelorin::test {

class TinyWebHost : public QObject {
public:
    // Port 0 lets the system choose a free port, which Url reads back.
    explicit TinyWebHost(QByteArray body, QByteArray path = "/plupdate/server.txt") {
        Files.insert(path, body);
        StartPath = path;
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    // QMap::insert replaces the body of a path already served.
    void Serve(const QByteArray& path, const QByteArray& body) { Files.insert(path, body); }

    // An empty release list signed with the development key, so that the
    // program's version check at start finds itself current.
    void ServeCurrentRelease() {
        Serve("/plupdate/plicf.lst", {});
        // The signature is made over the same empty text the list serves.
        Serve("/plupdate/plicf.lst.sig", SignWithDevelopmentKey({}));
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }
    int Requests = 0; // of the path given at construction (the window's start)

private:
    void Accept() {
        // One newConnection signal may stand for several waiting connections, so all are taken.
        while (QTcpSocket* socket = Server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                Request += socket->readAll();
                // Bytes gather in Request until the blank line that ends the headers; a partial
                // read returns and waits for more.
                if (!Request.contains("\r\n\r\n"))
                    return;
                // For "GET /a HTTP/1.1" the text from offset 4 to the next space gives "/a"; any
                // other method yields an empty path, answered 404 unless an empty path was served.
                const QByteArray path = Request.startsWith("GET ")
                                            ? Request.mid(4, Request.indexOf(' ', 4) - 4)
                                            : QByteArray();
                const bool found = Files.contains(path);
                if (path == StartPath)
                    ++Requests;
                // Cleared before answering, so the next request parses from an empty buffer.
                Request.clear();
                const QByteArray body = found ? Files.value(path) : QByteArray("not found");
                socket->write((found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n") +
                              QByteArray("Content-Type: text/plain\r\nContent-Length: ") +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                // Closes once the queued response is written; the disconnected signal then deletes
                // the socket.
                socket->disconnectFromHost();
            });
        }
    }

    static QByteArray SignWithDevelopmentKey(const QByteArray& text) {
        unsigned char seed[crypto_sign_SEEDBYTES];
        const std::string hex = PELORIN_TEST_RELEASE_SEED;
        // The macro must hold exactly twice the seed length in hex digits; on any failure the
        // signature is empty.
        if (sodium_init() < 0 || sodium_hex2bin(seed, sizeof seed, hex.data(), 2 * sizeof seed,
                                                nullptr, nullptr, nullptr) != 0)
            return {};
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        // The same seed always gives the same key pair.
        crypto_sign_seed_keypair(publicKey, secretKey, seed);
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(text.constData()),
                             static_cast<unsigned long long>(text.size()), secretKey);
        return signature;
    }

    QTcpServer Server;
    QMap<QByteArray, QByteArray> Files;
    QByteArray StartPath;
    QByteArray Request;
};

} // namespace pelorin::test
