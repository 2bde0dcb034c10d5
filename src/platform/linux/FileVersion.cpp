#include "platform/FileVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>

namespace pelorin::platform {

namespace {

// Reads little- or big-endian unsigned integers of ELF headers with bounds
// checks; any read outside the buffer marks the reader failed.
class ElfReader {
public:
    ElfReader(QFile& file, bool bigEndian) : File(file), BigEndian(bigEndian) {}

    std::uint64_t Read(std::uint64_t offset, int size) {
        unsigned char bytes[8] = {};
        if (Failed || !Inside(offset, size) || !File.seek(static_cast<qint64>(offset)) ||
            File.read(reinterpret_cast<char*>(bytes), size) != size) {
            Failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int index = BigEndian ? i : size - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }

    QByteArray ReadBytes(std::uint64_t offset, std::uint64_t size) {
        if (Failed || !Inside(offset, size) || !File.seek(static_cast<qint64>(offset))) {
            Failed = true;
            return {};
        }
        QByteArray bytes = File.read(static_cast<qint64>(size));
        if (static_cast<std::uint64_t>(bytes.size()) != size)
            Failed = true;
        return bytes;
    }

    bool Failed = false;

private:
    bool Inside(std::uint64_t offset, std::uint64_t size) const {
        const auto length = static_cast<std::uint64_t>(File.size());
        return offset <= length && size <= length - offset;
    }

    QFile& File;
    bool BigEndian;
};

constexpr std::uint64_t kMaxStampSize = 64;
constexpr std::uint64_t kMaxSections = 65535;

bool IsVersionText(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

} // namespace

std::string GetFileVersionString(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray ident = file.read(16);
    if (ident.size() != 16 || std::memcmp(ident.constData(),
                                          "\x7F"
                                          "ELF",
                                          4) != 0)
        return {};
    const bool is64 = ident[4] == 2;
    const bool bigEndian = ident[5] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && !bigEndian))
        return {};

    ElfReader elf(file, bigEndian);
    const int word = is64 ? 8 : 4;
    const std::uint64_t shoff = elf.Read(is64 ? 0x28 : 0x20, word);
    const std::uint64_t shentsize = elf.Read(is64 ? 0x3A : 0x2E, 2);
    const std::uint64_t shnum = elf.Read(is64 ? 0x3C : 0x30, 2);
    const std::uint64_t shstrndx = elf.Read(is64 ? 0x3E : 0x32, 2);
    if (elf.Failed || shoff == 0 || shnum == 0 || shnum > kMaxSections || shstrndx >= shnum ||
        shentsize < static_cast<std::uint64_t>(is64 ? 0x40 : 0x28))
        return {};

    // Section header fields: name (4), type (4), flags, addr, offset, size.
    auto header = [&](std::uint64_t index) { return shoff + index * shentsize; };
    const std::uint64_t offsetField = is64 ? 0x18 : 0x10;
    const std::uint64_t sizeField = is64 ? 0x20 : 0x14;
    const std::uint64_t namesOffset = elf.Read(header(shstrndx) + offsetField, word);
    const std::uint64_t namesSize = elf.Read(header(shstrndx) + sizeField, word);
    const std::size_t wantedLength = std::strlen(kVersionSectionName) + 1;

    for (std::uint64_t i = 0; i < shnum && !elf.Failed; ++i) {
        const std::uint64_t nameIndex = elf.Read(header(i), 4);
        if (nameIndex + wantedLength > namesSize)
            continue;
        const QByteArray name = elf.ReadBytes(namesOffset + nameIndex, wantedLength);
        if (elf.Failed || std::memcmp(name.constData(), kVersionSectionName, wantedLength) != 0)
            continue;
        const std::uint64_t offset = elf.Read(header(i) + offsetField, word);
        const std::uint64_t size = elf.Read(header(i) + sizeField, word);
        if (elf.Failed || size == 0 || size > kMaxStampSize)
            return {};
        QByteArray stamp = elf.ReadBytes(offset, size);
        const qsizetype end = stamp.indexOf('\0');
        if (end >= 0)
            stamp.truncate(end);
        return IsVersionText(stamp) ? stamp.toStdString() : std::string();
    }
    return {};
}

QString RunningProgramPath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString RunningProgramFolder() {
    QString folder = QFileInfo(RunningProgramPath()).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool IsProgramFileRunning(const QString& path) {
    const QString program = QFileInfo(path).canonicalFilePath();
    if (program.isEmpty())
        return false;
    // Every process's program file is /proc/<pid>/exe; another user's cannot
    // be read and never matches.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toInt(&number);
        if (number &&
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() ==
                program)
            return true;
    }
    return false;
}

} // namespace pelorin::platform
