#include "platform/files/Folders.h"

#include "platform/core/Home.h"

#include <QDir>
#include <QSet>

namespace plat {
namespace {

// The folders are made on first use under each home (per thread, so that no lock is needed).
QString folder(const QString& relative) {
    thread_local QSet<QString> made;
    const QString path = BrindleHome() + "/" + relative;
    if (!made.contains(path) && QDir().mkpath(path))
        made.insert(path);
    return path;
}

}  // namespace

QString GetWindowsDirectory() { return folder("windows"); }
QString GetSystemDirectory() { return folder("windows/system32"); }
QString GetProgramFilesDir() { return folder("program files"); }
QString GetAppDataDir() { return folder("appdata"); }
QString GetCommonAppDataDir() { return folder("programdata"); }
QString GetTempPath() { return folder("temp") + "/"; }

}  // namespace plat
