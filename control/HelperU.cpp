#include "control/HelperU.h"

#include "platform/classes/Classes.h"
#include "platform/com/Variant.h"
#include "platform/core/Codepage.h"
#include "platform/core/Home.h"
#include "platform/core/Trace.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/timing/Clock.h"
#include "platform/ui/UiServices.h"

#include <QDir>

#include <QFile>
#include <QStringList>

using namespace plat;

QString gLogFolder;
QString gLogFile;
bool ACT2005Mode = false;

void AppendDebugLog(const QString& text) {
    try {
        if (gLogFile.isEmpty()) {
            if (gLogFolder.isEmpty())
                return;
            QString folder;
            EnsureTrailingBackslash(gLogFolder, folder);
            gLogFile = folder + "VantorLog.txt";
            QFile fresh(gLogFile);
            if (!fresh.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
        }
        QFile file(gLogFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(ToWin1252(QString::number(GetTickCount()) + ": " + text + "\r\n"));
        file.flush();
    } catch (...) {
    }
}

void DebugTrace(const QString& text) { Trace(text); }

void SplitToVariantArray(const QString& text, Variant& result) {
    result = Variant::Null();
    QString lines = text;
    lines.replace(';', '\n');
    lines.replace("\r\n", "\n");
    lines.replace('\r', '\n');
    if (lines.isEmpty())
        return;
    QStringList items = lines.split('\n');
    if (lines.endsWith('\n'))
        items.removeLast();  // a final break ends the last item; it does not start another
    if (items.isEmpty())
        return;
    result = VarArrayCreate(0, static_cast<int32_t>(items.size()) - 1, VT_BSTR);
    for (int i = 0; i < items.size(); ++i)
        VarArrayPut(result, Variant(items[i].trimmed()), i);
}

void EnsureTrailingBackslash(const QString& path, QString& result) {
    result = path;
    if (!result.isEmpty() && !result.endsWith(PathDelim))
        result += PathDelim;
}

void FreeListObjects(TStringList& list) {
    for (int i = 0; i < list.Count(); ++i) {
        delete list.Objects(i);
        list.SetObjects(i, nullptr);
    }
    list.Clear();
}

void MakeTempFileName(const QString& prefix, const QString& extension, QString& result) {
    QString folder = GetTempPath();
    if (folder.size() > 255)
        folder.truncate(255);
    result = GetTempFileName(folder, prefix);
    if (result.isEmpty())
        return;
    DeleteFile(result);
    if (!extension.isEmpty())
        result = ChangeFileExt(result, "." + extension);
}

void ACTIDToAccessID(const QString& id, QString& result) {
    result = id;
    if (id.isEmpty() || (ACT2005Mode && !(id.size() == 36 && id.contains('-'))))
        return;
    QString encoded;
    encoded.reserve(id.size() * 3);
    for (QChar c : id)
        encoded += QString::number(c.unicode()).rightJustified(3, '0');
    result = encoded;
}

void AccessIDToACTID(const QString& stored, QString& result) {
    result.clear();
    if (stored.size() != 36)
        return;
    QString decoded;
    for (int i = 0; i < 36; i += 3) {
        bool ok = false;
        const int code = QStringView(stored).mid(i, 3).toInt(&ok);
        if (!ok || !stored[i].isDigit())
            return;
        decoded += QChar(code);
    }
    result = decoded;
}

void FilterNameChars(const QString& text, QString& result) {
    result.clear();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '-' || u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
            (u >= 'a' && u <= 'z'))
            result += c;
    }
}
