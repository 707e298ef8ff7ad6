#include "platform/core/Home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace plat {

QString BrindleHome() {
    // Asked for on every path the platform builds: the folder is made once per value of the
    // variable (per thread, so that no lock is needed), not on every call.
    thread_local QString lastSetting, lastRoot;
    QString root = qEnvironmentVariable("BRINDLE_HOME");
    if (root.isEmpty())
        root = QDir::homePath() + "/.local/share/brindle";
    if (!lastRoot.isEmpty() && root == lastSetting)
        return lastRoot;
    const QString setting = root;
    root = QDir::cleanPath(root);
    if (QDir().mkpath(root)) {
        lastSetting = setting;
        lastRoot = root;
    }
    return root;
}

void EnsureRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = BrindleHome() + QStringLiteral("/runtime");
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;  // Qt then names the folder it misses itself
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

}  // namespace plat
