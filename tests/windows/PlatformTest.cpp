// The Windows backends against the real facilities (under Wine here): the
// Run value, the "펠로리.lnk" shell links, the version resource.
#include "core/common/Cp949.h"
#include "core/common/Settings.h"
#include "pelorin/version.h"
#include "platform/Autostart.h"
#include "platform/DesktopFolders.h"
#include "platform/FileVersion.h"
#include "platform/Shell.h"

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace pelorin::platform {
namespace {

// Per-user folder paths under the current user's key; the fixture below points this value and its
// "User Shell Folders" twin at the temporary folder, and the missing-folder test blanks only the
// Desktop value here.
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The values the shell itself goes by: it writes them over "Shell Folders"
// whenever it looks a folder up (saving a shell link does).
constexpr const char* kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The target a saved shell link points at, read back through IShellLink.
QString LinkTarget(const QString& linkFile) {
    // COM must be set up on this thread before CoCreateInstance, and this call is paired with the
    // CoUninitialize at the end whatever the steps in between return.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    QString target;
    // The in-process shell link object loads the .lnk through its IPersistFile interface, and
    // GetPath then gives the stored target. If any step fails, target stays empty, so the caller's
    // comparison fails instead of reading garbage.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // Zero-filled, holding at most MAX_PATH wide characters; GetPath is told this same
            // size.
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(file->Load(linkFile.toStdWString().c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
                target = QString::fromWCharArray(path);
            // Both interfaces are released before CoUninitialize, so no COM object outlives the
            // apartment.
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return target;
}

// Each case overwrites the previous Run value and is read back twice: once through ReadRunEntry,
// and once raw as CP949 bytes. Slashes come back as backslashes, arguments follow after one blank,
// and no quotes go around the path even though it holds a space.
TEST(RunValue, WrittenReadAndDeleted) {
    const QString program = QStringLiteral("C:/Program Folder/펠로리/Pelorin.exe");
    struct Case {
        QString arguments;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("C:\\Program Folder\\펠로리\\Pelorin.exe")},
        {QStringLiteral("/autorun"),
         QStringLiteral("C:\\Program Folder\\펠로리\\Pelorin.exe /autorun")},
    };
    for (const Case& c : cases) {
        WriteRunEntry(program, c.arguments);
        EXPECT_EQ(ReadRunEntry(), c.expected);
        // The very value Windows starts programs from.
        EXPECT_EQ(
            ReadRegistryString("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Pelorin", ""),
            Utf8ToCp949(c.expected.toStdString()));
    }
    // Once the value is deleted, ReadRunEntry gives an empty string.
    DeleteRunEntry();
    EXPECT_EQ(ReadRunEntry(), QString());
}

// One value of the current user's key as it was (type and bytes), put back
// when the test ends.
class SavedValue {
public:
    // Two calls: the first, with no buffer, gets the type and byte size, and the second fills
    // data_. If the value is absent, present_ stays false and the destructor deletes the value
    // instead of restoring it. RRF_NOEXPAND keeps REG_EXPAND_SZ data unexpanded, so the exact
    // stored bytes go back.
    SavedValue(const char* key, const char* name)
        : key_(QString::fromLatin1(key).toStdWString()),
          name_(QString::fromLatin1(name).toStdWString()) {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &type_, nullptr, &size) != ERROR_SUCCESS)
            return;
        data_.resize(size);
        present_ =
            RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &type_, data_.data(), &size) == ERROR_SUCCESS;
    }
    // Puts back the original type and bytes, or removes a value the test created where there was
    // none.
    ~SavedValue() {
        if (present_)
            RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), type_, data_.data(),
                            static_cast<DWORD>(data_.size()));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str());
    }
    // No copies, so each saved value is restored or deleted exactly once.
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    std::wstring key_;
    std::wstring name_;
    DWORD type_ = REG_NONE;
    std::vector<BYTE> data_;
    // True only when the second read succeeded; it decides restore versus delete.
    bool present_ = false;
};

// The shell-folder values point into a temporary folder for the test.
class Shortcuts : public ::testing::Test {
protected:
    // For each folder, the values in both keys are saved before they are overwritten, so the four
    // SavedValue destructors restore them when the fixture is destroyed. Paths are stored with
    // native separators and in CP949.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"Desktop", "Start Menu"}) {
            const QString folder = dir.path() + u'/' + QString::fromLatin1(name);
            QDir().mkpath(folder);
            for (const char* key : {kShellFolders, kUserShellFolders}) {
                saved.push_back(std::make_unique<SavedValue>(key, name));
                WriteRegistryString(key, name,
                                    Utf8ToCp949(QDir::toNativeSeparators(folder).toStdString()));
            }
        }
    }
    // The expected link file, e.g. "<tmp>/Start Menu/" + kShortcutName + ".lnk".
    QString Link(const char* folder) const {
        return dir.path() + u'/' + QString::fromLatin1(folder) + u'/' + kShortcutName +
               QStringLiteral(".lnk");
    }
    // Declared before saved, so saved is destroyed first: the registry values are restored before
    // the temporary folder goes.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<SavedValue>> saved;
};

// Both spellings of the start-menu place are passed; the checks below need one link in each of the
// two folders, pointing at the running test program.
TEST_F(Shortcuts, MadeInBothPlacesAndTheDesktopOneRemoved) {
    const QString target = QDir::toNativeSeparators(RunningProgramPath());
    const QString folder = QDir::toNativeSeparators(RunningProgramFolder());
    for (const char* location : {"Desktop", "StartMenu", "startmenu"})
        CreateShortcut(QString::fromLatin1(location), kShortcutName, target, QString(), folder);
    for (const char* folderName : {"Desktop", "Start Menu"}) {
        ASSERT_TRUE(QFileInfo::exists(Link(folderName))) << folderName;
        // Compared in lower case, because Windows paths ignore case and the link may store a
        // different case.
        EXPECT_EQ(LinkTarget(Link(folderName)).toLower(), target.toLower());
    }
    // Removes only the desktop link; the start-menu link must stay.
    DeleteDesktopShortcut();
    EXPECT_FALSE(QFileInfo::exists(Link("Desktop")));
    EXPECT_TRUE(QFileInfo::exists(Link("Start Menu")));
}

// "Favorites" is not a place CreateShortcut handles, so no link appears, not even in the temporary
// root.
TEST_F(Shortcuts, UnknownPlaceOrMissingFolderMakesNothing) {
    CreateShortcut(QStringLiteral("Favorites"), kShortcutName, RunningProgramPath(), {}, {});
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u'/' + kShortcutName + QStringLiteral(".lnk")));
    // Only the "Shell Folders" Desktop value is blanked; "User Shell Folders" still names the
    // temporary folder. The link is still not made, so the desktop path comes from this key.
    WriteRegistryString(kShellFolders, "Desktop", "");
    CreateShortcut(QStringLiteral("Desktop"), kShortcutName, RunningProgramPath(), {}, {});
    EXPECT_FALSE(QFileInfo::exists(Link("Desktop")));
    // With no desktop folder it must return without failing.
    DeleteDesktopShortcut(); // no folder: nothing happens
}

// The test program's own version resource must equal PELORIN_VERSION. A file that starts with "MZ"
// but is not an image, and a missing file, both give an empty string.
TEST(VersionResource, ReadBackFromOurProgramFileOnly) {
    EXPECT_EQ(GetFileVersionString(RunningProgramPath()), PELORIN_VERSION);
    QTemporaryDir dir;
    const QString text = dir.path() + QStringLiteral("/plain.exe");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ not a program");
    file.close();
    EXPECT_EQ(GetFileVersionString(text), "");
    EXPECT_EQ(GetFileVersionString(dir.path() + QStringLiteral("/missing.exe")), "");
}

// Each path must end in a backslash so file names can be appended directly; the int cast tells
// which enum value failed.
TEST(SpecialFolders, EndInABackslash) {
    for (SpecialFolder f : {SpecialFolder::Templates, SpecialFolder::ProgramFiles,
                            SpecialFolder::Windows, SpecialFolder::Favorites}) {
        const QString path = GetSpecialFolderPath(f);
        ASSERT_FALSE(path.isEmpty()) << static_cast<int>(f);
        EXPECT_TRUE(path.endsWith(u'\\')) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(GetWindowsFolder()).isDir());
}

} // namespace
} // namespace pelorin::platform
