// The tools dialog of ACT! 2005+: whole ACT! tables emptied through the plug-in.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/ToolsU.h"

#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <memory>

using namespace plat;

namespace {

// Dispatch id of the plug-in method that empties one whole ACT! table; it takes the table's entity
// code as its only argument.
constexpr DISPID kEmptyTable = 33;

}  // namespace

void TBrindle::UMToolsDialog() {
    DebugTrace(QStringLiteral("UMToolsDialog"));
    try {
        TBusyCursor busy;
        TToolsFrm dialog(this);
        // Nothing is emptied unless the dialog closes with OK.
        if (Ui().ShowModal(dialog) != mrOk)
            return;
        // In the order of the plug-in's entity codes, not of the boxes.
        const std::pair<int, QCheckBox*> tables[] = {{1, dialog.ContactsChk},
                                                     {2, dialog.CompaniesChk},
                                                     {3, dialog.GroupsChk},
                                                     {4, dialog.ActivitiesChk},
                                                     {5, dialog.OpportunitiesChk}};
        QStringList emptied, failed, untried;
        for (const auto& [code, check] : tables) {
            if (!check->isChecked())
                continue;
            const QString name = check->text();
            // After the first failure, the remaining checked tables are not attempted. They are
            // only listed as not tried.
            if (!failed.isEmpty()) {
                untried << name;
                continue;
            }
            try {
                // Each checked box sends its own entity code from the table above.
                ACTNet.Invoke(kEmptyTable, DISPATCH_METHOD, {Variant(code)});
                emptied << name;
            } catch (...) {
                failed << QStringLiteral("%1 (%2)").arg(name, ExceptionMessage());
            }
        }
        // No message when every checked table was emptied, or none was checked.
        if (failed.isEmpty())
            return;
        // An empty list is shown as "none", so each of the three lines always has text.
        const auto listed = [](const QStringList& names) {
            return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
        };
        WarnBox(QStringLiteral("Not every table could be emptied.\r\n\r\nEmptied: %1\r\nFailed: %2\r\nNot tried: %3")
                    .arg(listed(emptied), listed(failed), listed(untried)));
    } catch (...) {
        // Failures outside the per-table loop are only traced, not shown.
        DebugTrace(QStringLiteral("EXCEPT UMToolsDialog: ") + ExceptionMessage());
    }
}
