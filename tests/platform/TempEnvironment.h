/*
 * Each Set call records a variable's value from before the object's first change, and the
 * destructor writes every recorded value back, unsetting those that were unset. The QTemporaryDir
 * holding the folder tree is removed together with the object.
 */
#pragma once

// Points HOME, the XDG folders and the settings store at a fresh temporary
// folder for one test, and puts the previous values back afterwards.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <string>

namespace pelorin::test {

class TempEnvironment {
public:
    // system and system-config are only pointed to, not created, so those folders stay missing
    // unless a test makes them.
    TempEnvironment() {
        const QString root = Dir.path();
        Set("HOME", root + "/home");
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_DATA_DIRS", root + "/system");
        Set("XDG_CONFIG_DIRS", root + "/system-config");
        Set("XDG_RUNTIME_DIR", root + "/run");
        Set("PELORIN_CONFIG_DIR", root + "/pelorin");
        // A null QString unsets BROWSER, so a browser set by the developer's shell cannot leak
        // into the tests.
        Set("BROWSER", QString());
        for (const char* folder : {"/home", "/config", "/data", "/run", "/pelorin"})
            QDir().mkpath(root + folder);
    }
    ~TempEnvironment() {
        // A null saved value means the variable was unset before the object changed it.
        for (const auto& [name, value] : Saved)
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
    }
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString Path(const QString& relative = {}) const {
        return relative.isEmpty() ? Dir.path() : Dir.path() + '/' + relative;
    }
    QString Home() const { return Path("home"); }

    // Only the first Set of a name records its value, so repeated calls still restore what was
    // there before this object.
    void Set(const char* name, const QString& value) {
        if (!Saved.count(name))
            Saved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }

private:
    // Constructed before the constructor body runs, so its path is ready when the body uses it.
    QTemporaryDir Dir;
    std::map<std::string, QByteArray> Saved;
};

} // namespace pelorin::test
