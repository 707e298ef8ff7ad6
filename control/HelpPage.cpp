#include "control/HelpPage.h"

#include "control/BrindleImpl1.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QDir>
#include <QUrl>

using namespace plat;

void OpenHelpPage(const QString& installFolder, const QString& section) {
    const QString page = IncludeTrailingPathDelimiter(installFolder) + QStringLiteral("help") + QDir::separator() + QStringLiteral("BrindleHelp.htm");
    const QString found = FindFileNoCase(page);
    if (found.isEmpty() || !FileExists(found)) {
        Ui().MessageDlg(QStringLiteral("The help file ") + page + QStringLiteral(" is missing."), mtError, mbOK, gProductTitle);
        return;
    }
    QString target = found;
    if (!section.isEmpty()) {
        QUrl url = QUrl::fromLocalFile(found);
        url.setFragment(section);
        target = url.toString();
    }
    if (!Ui().ShellOpen(target))
        Ui().MessageDlg(QStringLiteral("Cannot open ") + target, mtError, mbOK, gProductTitle);
}
