/*
 * Checks that GetFileVersionString returns the build's version for the running test program and
 * empty text for any file it cannot read a stamp from. The unstamped inputs are made from the test
 * program's own bytes: a copy with the stamp section's name altered, a copy with eight header
 * bytes overwritten, and truncated copies. Each is written into a temporary folder and then read
 * back.
 */
#include "platform/FileVersion.h"

#include "TempEnvironment.h"
#include "pelorin/version.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using pelorin::platform::GetFileVersionString;
using pelorin::platform::RunningProgramPath;

namespace {

// Reads the whole running executable into memory. A failed open is reported as a test failure, and
// the empty result then makes the size check in the caller fail too.
QByteArray OwnFile() {
    QFile self(RunningProgramPath());
    EXPECT_TRUE(self.open(QIODevice::ReadOnly));
    return self.readAll();
}

// Writes the bytes to name under the temporary root and returns that path. Reusing a name
// overwrites the earlier file, because QFile's WriteOnly mode truncates.
QString WriteFile(const pelorin::test::TempEnvironment& env, const QString& name,
                  const QByteArray& bytes) {
    const QString path = env.Path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(FileVersion, ReadsTheStampOfAStampedProgram) {
    EXPECT_EQ(GetFileVersionString(RunningProgramPath()), PELORIN_VERSION);
}

TEST(FileVersion, FilesWithoutAStampGiveEmptyText) {
    pelorin::test::TempEnvironment env;
    const QByteArray own = OwnFile();
    // Requiring more than 4096 bytes makes the 64-byte and half-size cuts below real truncations
    // of a larger file.
    ASSERT_GT(own.size(), 4096);

    // Same program, section renamed: a program file without our stamp.
    QByteArray renamed = own;
    const QByteArray name(".pelorin.version");
    // The section names table comes after the program's own texts.
    const qsizetype at = renamed.lastIndexOf(name + '\0');
    ASSERT_GE(at, 0);
    // Replacing the character just after the leading dot keeps the name's length, so the table
    // stays the same size while the name no longer matches.
    renamed[at + 1] = 'x';

    // Section table pointing past the end of the file.
    QByteArray badTable = own;
    // Eight 0x7F bytes form a large positive 64-bit value in either byte order, far beyond any
    // offset inside this file.
    std::memset(badTable.data() + 0x28, 0x7F, 8);

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty file", {}},
        {"text file", "1.0.0.1506\n"},
        {"no stamp section", renamed},
        {"cut after the header", own.left(64)},
        {"cut in the middle", own.left(own.size() / 2)},
        {"section table out of the file", badTable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileVersionString(WriteFile(env, "file", c.bytes)), "") << c.what;
    // A path that does not exist gives the same empty text as an unreadable file.
    EXPECT_EQ(GetFileVersionString(env.Path("missing")), "");
    // Two unstamped files compare as equal versions.
    EXPECT_EQ(GetFileVersionString(WriteFile(env, "a", renamed)),
              GetFileVersionString(WriteFile(env, "b", "x")));
}
