// The master grid's "Export" command over the pack's export dialog, and the Reports and Forms
// buttons, which need Microsoft Access.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/LongRun.h"
#include "datasources/KDaoDataBase.h"
#include "platform/com/ClassRegistry.h"
#include "platform/db/KADaoTable.h"
#include "platform/db/export/ExportDialog.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/ui/UiServices.h"

#include <QScopeGuard>

using namespace plat;

namespace {

// What an export did, for the status area: the rows written and where, or that an abort left
// nothing.
QString ExportDoneText(const plat::db::TExportRequest& request, bool done, int written) {
    using plat::db::TExportTargetKind;
    QString where = WithoutPasswords(request.Target);  // an ODBC target's login stays out of sight
    switch (plat::db::ExportTargetKind(request.Format)) {
        case TExportTargetKind::Database: where = QStringLiteral("table \"%1\" of %2").arg(request.Name, where); break;
        case TExportTargetKind::Sheet: where = QStringLiteral("sheet \"%1\" of %2").arg(request.Name, where); break;
        default: break;
    }
    if (!done)
        return QStringLiteral("Export aborted: nothing was written to %1").arg(where);
    return QStringLiteral("Exported %1 %2 to %3").arg(written).arg(written == 1 ? QStringLiteral("row") : QStringLiteral("rows"), where);
}

}  // namespace

void TBrindle::Export1Click() {
    try {
        if (!KADTable->Active() || KADTable->IsEmpty())
            return;
        plat::db::TExportDialog dialog(KADTable->TableOrQueryName(), this);
        dialog.SetFormat(iLastFormat);
        const int result = Ui().ShowModal(dialog);
        // The format chosen is offered first next time, also after the control is made again.
        if (iLastFormat != dialog.Format()) {
            iLastFormat = dialog.Format();
            if (!SettingsINI.isEmpty())
                TIniFile(SettingsINI).WriteInteger(QStringLiteral("Setup"), QStringLiteral("iLastFormat"), iLastFormat);
        }
        if (result != mrOk)
            return;
        const plat::db::TExportRequest request = dialog.Request();
        AbortRequested = false;
        // Record following and polling wait while the rows are written.
        const bool wasBusy = BatchBusy;
        BatchBusy = true;
        const auto idle = qScopeGuard([&] { BatchBusy = wasBusy; });
        try {
            TLongRun run(*this, 0);
            run.SetStatus(QStringLiteral("Exporting"));
            int written = 0;
            const plat::db::TExportEnd end = plat::db::ExportRows(*KADTable, request, [&](int done, int total) {
                if (done == 0)
                    run.SetTotal(total);
                written = done;
                return run.Step(done, QStringLiteral("Exporting: %1 of %2").arg(done).arg(total));
            });
            AbortRequested = false;
            if (end == plat::db::TExportEnd::Aborted)
                DebugTrace(QStringLiteral("Export1Click: aborted"));
            run.Done(ExportDoneText(request, end == plat::db::TExportEnd::Done, written));
        } catch (const std::exception&) {
            AbortRequested = false;
            WarnBox(ExceptionMessage());
        }
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT Export1Click: ") + ExceptionMessage());
    }
}
