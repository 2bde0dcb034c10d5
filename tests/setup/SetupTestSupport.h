#pragma once

// What the setup tests share: a program
// file of ours to install (this test program, which carries the version
// stamp), and small file helpers.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace pelorin::test {

// Copies this (stamped) test program to path, creating its folder.
inline QString PlaceProgram(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    QFile::copy(QCoreApplication::applicationFilePath(), path);
    return path;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace pelorin::test
