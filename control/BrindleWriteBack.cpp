// Write-back: a saved row of the linked table carried into the ACT! record in view, through
// the table's contact map.
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/TransferU.h"

#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"

#include <QProgressBar>
#include <QScopeGuard>
#include <memory>

using namespace plat;

namespace {

constexpr DISPID kGetContactData = 1, kSetContactData = 2, kUpdateRecord = 16;
constexpr int kPhoneType = 14;

}  // namespace

void TBrindle::KADTableAfterPost(db::TDataSet& dataSet) {
    if (!bAutoUpdate || BatchBusy)
        return;
    const QString key = GetSettingsKey(*KADTable);
    if (key.isEmpty())
        return;
    // The record written is the one of the view in front, through that view's map: a company
    // or group row never goes into the contact shown last. ACT! 6 has no company record.
    const int entity = RecordType == 8 ? 5 : RecordType == 3 ? 3 : 0;
    if (!bACT2005 && entity == 5)
        return;
    QString folder;
    EnsureTrailingBackslash(SettingsPath, folder);
    const QString mapFile = folder + key + QLatin1String(entity == 5 ? ".anc" : entity == 3 ? ".aag" : ".aam");
    if (!FileExists(mapFile))
        return;
    TStringList lines;
    try {
        lines.LoadFromFile(mapFile);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT KADTableAfterPost: ") + ExceptionMessage());
        return;
    }
    if (lines.Count() == 0)
        return;
    if (!bACT2005 && !ACTDbOpen && !OpenACTDatabase(true))
        return;
    if (bACT2005 && !ACTNetExists())
        return;

    ProgressBar1->setRange(0, lines.Count());
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(lines.Count() > 1);
    auto busy = std::make_unique<TBusyCursor>();
    QStringList refused;
    // ACT! saves the record however the lines end; the plug-in's echo of that save is not a
    // change of the user's.
    const auto finish = qScopeGuard([&] {
        ProgressBar1->hide();
        busy.reset();
        try {
            if (bACT2005) {
                SkipNextCaption = true;
                const auto clear = qScopeGuard([this] { SkipNextCaption = false; });
                ACTNet.Invoke(kUpdateRecord, DISPATCH_METHOD);
            } else {
                ContactViewObj.Call(QStringLiteral("Update"));
                ExpectACTEcho();
            }
        } catch (...) {
            refused << QStringLiteral("ACT! did not save the record: %1").arg(ExceptionMessage());
        }
        if (!refused.isEmpty())
            WarnBox(QStringLiteral("These values of \"%1\" were not written to ACT!:\r\n\r\n").arg(KADTable->TableOrQueryName()) +
                    refused.join(QStringLiteral("\r\n")));
    });

    OleVariant fields;
    try {
        if (!bACT2005)
            fields = ACTDatabase.Get(RecordType == 1 ? QStringLiteral("Contact") : QStringLiteral("Group")).Get(QStringLiteral("Fields"));
    } catch (...) {
        refused << ExceptionMessage();
        return;
    }
    for (int i = 0; i < lines.Count(); ++i) {
        ProgressBar1->setValue(i);
        QString actField, tableField;
        if (!SplitMapLine(lines[i], actField, tableField))
            break;
        // The row still holds the value the transfer could not replace: ACT! keeps its own.
        if (WriteBackSkip.IndexOf(tableField) >= 0)
            continue;
        try {
            const QString rowValue = dataSet.FieldByName(tableField).AsString();
            if (bACT2005) {
                const QString column = ACTFieldToColumn(entity, actField);
                if (column.isEmpty())
                    throw EConvertError(QStringLiteral("\"%1\" is no ACT! field").arg(actField));
                const qsizetype dot = column.indexOf('.');
                const Variant table(dot < 0 ? column : column.left(dot));
                const Variant name(dot < 0 ? QString() : column.mid(dot + 1));
                const QString actValue =
                    VarToStr(ACTNet.Invoke(kGetContactData, DISPATCH_METHOD, {Variant(QString()), table, name}));
                if (actValue != rowValue)
                    ACTNet.Invoke(kSetContactData, DISPATCH_METHOD, {Variant(QString()), table, name, Variant(rowValue)});
                continue;
            }
            const int id = fields.Call(QStringLiteral("FieldID"), actField).ToInt();
            if (id < 0 || id == 1 || id == 6)
                continue;
            const QString actValue = VarToStr(ContactViewObj.Call(QStringLiteral("GetField"), id));
            QString value = rowValue;
            if (RecordType == 1 && fields.Call(QStringLiteral("Type"), id).ToInt() == kPhoneType)
                value = PhoneWithCountryCode(value, sLastCountryCode);
            if (actValue != value)
                ContactViewObj.Call(QStringLiteral("SetField"), id, value);
        } catch (...) {
            refused << QStringLiteral("%1: %2").arg(actField, ExceptionMessage());
        }
    }
}
