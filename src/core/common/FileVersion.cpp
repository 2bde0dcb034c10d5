/*
 * Returns the contents of one named ELF section as version text. The ELF identification gives the
 * word size and byte order. An ElfReader then reads the section header table. Once a read falls
 * outside the file, the reader's Failed flag makes every later read fail too. Each section's name
 * is looked up in the section-name string table and compared with kVersionSectionName. The first
 * match decides the answer: its bytes up to the first null, kept only if they are printable ASCII.
 */
#include "core/common/FileVersion.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

namespace pelorin {

namespace {

// Reads little- or big-endian unsigned integers of ELF headers with bounds
// checks; any read outside the file marks the reader failed.
class ElfReader {
public:
    ElfReader(std::ifstream& file, std::uint64_t length, bool bigEndian)
        : File(file), Length(length), BigEndian(bigEndian) {}

    // Bytes are assembled most significant first: bytes 01 02 with size 2 give 0x0201
    // little-endian and 0x0102 big-endian. A failed read returns 0, so callers check Failed rather
    // than the value.
    std::uint64_t Read(std::uint64_t offset, int size) {
        unsigned char bytes[8] = {};
        if (!ReadInto(offset, static_cast<std::uint64_t>(size), reinterpret_cast<char*>(bytes)))
            return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int index = BigEndian ? i : size - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }

    std::string ReadBytes(std::uint64_t offset, std::uint64_t size) {
        // An out-of-range request gets an empty buffer, so a huge size from a bad header is never
        // allocated before ReadInto rejects it.
        std::string bytes(Inside(offset, size) ? size : 0, '\0');
        if (!ReadInto(offset, size, bytes.data()))
            return {};
        return bytes;
    }

    bool Failed = false;

private:
    bool Inside(std::uint64_t offset, std::uint64_t size) const {
        // Written as a subtraction so that offset + size cannot wrap around for large header
        // values.
        return offset <= Length && size <= Length - offset;
    }

    bool ReadInto(std::uint64_t offset, std::uint64_t size, char* out) {
        if (Failed || !Inside(offset, size)) {
            Failed = true;
            return false;
        }
        // A read that hit the end of the file leaves the stream's fail bits set, and seekg does
        // nothing until they are cleared.
        File.clear();
        File.seekg(static_cast<std::streamoff>(offset));
        File.read(out, static_cast<std::streamsize>(size));
        if (!File || static_cast<std::uint64_t>(File.gcount()) != size)
            Failed = true;
        return !Failed;
    }

    std::ifstream& File;
    std::uint64_t Length;
    bool BigEndian;
};

constexpr std::uint64_t kMaxStampSize = 64;
constexpr std::uint64_t kMaxSections = 65535;

bool IsVersionText(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

} // namespace

std::string ReadFileVersionStamp(const std::filesystem::path& path) {
    std::error_code error;
    const std::uint64_t length = std::filesystem::file_size(path, error);
    if (error)
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    char ident[16] = {};
    if (!file.read(ident, sizeof ident) || std::memcmp(ident,
                                                       "\x7F"
                                                       "ELF",
                                                       4) != 0)
        return {};
    // ident[4] is the class (1 for 32-bit, 2 for 64-bit) and ident[5] the data encoding (1
    // little-endian, 2 big-endian); any other value is rejected.
    const bool is64 = ident[4] == 2;
    const bool bigEndian = ident[5] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && !bigEndian))
        return {};

    ElfReader elf(file, length, bigEndian);
    const int word = is64 ? 8 : 4;
    // Section header offset, entry size, entry count and the index of the name table, at their
    // places in the 32- or 64-bit ELF header.
    const std::uint64_t shoff = elf.Read(is64 ? 0x28 : 0x20, word);
    const std::uint64_t shentsize = elf.Read(is64 ? 0x3A : 0x2E, 2);
    const std::uint64_t shnum = elf.Read(is64 ? 0x3C : 0x30, 2);
    const std::uint64_t shstrndx = elf.Read(is64 ? 0x3E : 0x32, 2);
    // An entry size below the standard section header size would make the offset and size fields
    // read past each entry.
    if (elf.Failed || shoff == 0 || shnum == 0 || shnum > kMaxSections || shstrndx >= shnum ||
        shentsize < static_cast<std::uint64_t>(is64 ? 0x40 : 0x28))
        return {};

    // Section header fields: name (4), type (4), flags, addr, offset, size.
    auto header = [&](std::uint64_t index) { return shoff + index * shentsize; };
    const std::uint64_t offsetField = is64 ? 0x18 : 0x10;
    const std::uint64_t sizeField = is64 ? 0x20 : 0x14;
    const std::uint64_t namesOffset = elf.Read(header(shstrndx) + offsetField, word);
    const std::uint64_t namesSize = elf.Read(header(shstrndx) + sizeField, word);
    // The terminating null is part of the comparison, so a longer name that merely starts with the
    // wanted one does not match.
    const std::size_t wantedLength = std::strlen(kVersionSectionName) + 1;

    for (std::uint64_t i = 0; i < shnum && !elf.Failed; ++i) {
        const std::uint64_t nameIndex = elf.Read(header(i), 4);
        // A name that would run past the end of the string table is skipped without being read.
        if (nameIndex + wantedLength > namesSize)
            continue;
        const std::string name = elf.ReadBytes(namesOffset + nameIndex, wantedLength);
        if (elf.Failed || std::memcmp(name.data(), kVersionSectionName, wantedLength) != 0)
            continue;
        const std::uint64_t offset = elf.Read(header(i) + offsetField, word);
        const std::uint64_t size = elf.Read(header(i) + sizeField, word);
        // An empty stamp, an oversized stamp or a failed read ends the search with an empty
        // answer; later sections are not tried.
        if (elf.Failed || size == 0 || size > kMaxStampSize)
            return {};
        std::string stamp = elf.ReadBytes(offset, size);
        if (const auto end = stamp.find('\0'); end != std::string::npos)
            stamp.resize(end);
        return IsVersionText(stamp) ? stamp : std::string();
    }
    return {};
}

} // namespace pelorin
