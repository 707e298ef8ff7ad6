#include "acthost/host/TabSource.h"

#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/files/Files.h"
#include "platform/inifiles/Profile.h"

#include <QFile>
#include <QRegularExpression>

namespace acthost {
namespace {

// Tab files and pages are small; a bigger file is read only this far.
constexpr qint64 kMaxReadBytes = 1 << 20;

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw plat::EFileError(QStringLiteral("Cannot read %1").arg(path));
    return plat::FromWin1252(file.read(kMaxReadBytes));
}

// The value of a "NAME = value" line, without the double quotes around it.
QString lineValue(const QString& line) {
    QString value = line.mid(line.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool isKeyLine(const QString& line, const QString& key) {
    const QString t = line.trimmed();
    return t.startsWith(key, Qt::CaseInsensitive) && t.mid(key.size()).trimmed().startsWith('=');
}

// The class of the first <object classid="clsid:..."> of the page; the control's own class
// when the page is missing or names none.
plat::CLSID pageClass(const QString& startUrl) {
    QString path = startUrl;
    if (path.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive))
        path = path.mid(7);
    path = plat::FindFileNoCase(plat::NativePath(path));
    if (path.isEmpty() || !plat::FileExists(path))
        return kBrindleClsid;
    static const QRegularExpression tag(
        QStringLiteral("<object\\b[^>]*\\bclassid\\s*=\\s*[\"']?clsid:\\{?([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = tag.match(readText(path));
    plat::CLSID clsid;
    if (match.hasMatch() && plat::TryParseGuid('{' + match.captured(1) + '}', &clsid))
        return clsid;
    return kBrindleClsid;
}

}  // namespace

std::optional<TControlTab> ReadPluginTab() {
    const QString text = plat::GetPrivateProfileString(kPluginTabSection, QStringLiteral("CLSID"), QString(), kPluginTabIni).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    TControlTab tab;
    if (!plat::TryParseGuid(text.startsWith('{') ? text : '{' + text + '}', &tab.Clsid))
        throw plat::Exception(QStringLiteral("%1 [%2] holds a CLSID that is not a class id: %3")
                                  .arg(kPluginTabIni, kPluginTabSection, text.left(60)));
    tab.Caption = plat::GetPrivateProfileString(kPluginTabSection, QStringLiteral("TabCaption"), kDefaultTabCaption, kPluginTabIni);
    return tab;
}

std::optional<TControlTab> ReadTabFile(const QString& folder) {
    const QString path = plat::FindFileNoCase(plat::IncludeTrailingPathDelimiter(folder) + kTabFileName);
    if (!plat::FileExists(path))
        return std::nullopt;
    bool view = false;
    QString caption, startUrl;
    for (const QString& line : readText(path).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        view = view || line.trimmed().compare(QStringLiteral("[VIEW]"), Qt::CaseInsensitive) == 0;
        if (caption.isEmpty() && isKeyLine(line, QStringLiteral("TITLE")))
            caption = lineValue(line);
        if (startUrl.isEmpty() && isKeyLine(line, QStringLiteral("STARTURL")))
            startUrl = lineValue(line);
    }
    if (!view)
        throw plat::Exception(QStringLiteral("%1 is not a tab file: it has no [VIEW] section").arg(path));
    return TControlTab{pageClass(startUrl), caption.isEmpty() ? kDefaultTabCaption : caption};
}

}  // namespace acthost
