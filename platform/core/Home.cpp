#include "platform/core/Home.h"

#include <QDir>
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

}  // namespace plat
