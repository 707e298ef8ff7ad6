#include "exchange/ImportRun.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"

#include "platform/widgets/DBGrid.h"

#include <QLabel>
#include <QProgressBar>
#include <utility>

using namespace plat;

void ReportImport(TBrindle& form, const TImportCounts& counts, const QString& stoppedWhy) {
    const QString state = stoppedWhy.isEmpty() ? QStringLiteral("Complete") : QStringLiteral("Stopped");
    const QString why = stoppedWhy.isEmpty() ? QString() : stoppedWhy + QStringLiteral("\r\n\r\n");
    const QString lines[] = {
        QString::number(counts.Updated) + QStringLiteral("\t ACT records updated"),
        QString::number(counts.Created) + QStringLiteral("\t NEW ACT records created"),
        QString::number(counts.Skipped) + QStringLiteral("\t Access records skipped"),
        QString::number(counts.Failed) + QStringLiteral("\t ACT records failed"),
    };
    QString log = QStringLiteral("Sync Results: Update ACT From Access %1!\r\n\r\n").arg(state) + why;
    for (const QString& line : lines)
        log += line + QStringLiteral("\r\n");
    AppendDebugLog(log + DateTimeToStr(Now()));
    if (form.bAutoUpdate || !form.bDataExchangeChk)
        return;
    QStringList box(std::begin(lines), std::end(lines));
    TBrindle::WarnBox(QStringLiteral("Update %1!\r\n\r\n").arg(state) + why + box.join(QStringLiteral("\r\n")));
}

TImportRun::TImportRun(TBrindle& form) : form_(form) {
    suspended_ = std::exchange(form_.FollowSuspended, true);
    form_.BatchBusy = true;
}

TImportRun::~TImportRun() {
    progress_.reset();
    form_.FollowSuspended = suspended_;
    form_.BatchBusy = false;
    form_.AbortRequested = false;
}

void TImportRun::Begin(const QString& status) {
    db::TKADaoTable& table = *form_.KADTable;
    if (table.State() == db::dsEdit || table.State() == db::dsInsert)
        table.Post();
    if (form_.Grid1->SelectedRows().isEmpty())
        form_.Grid1->SelectCurrentRow();
    bySelection_ = (form_.bSelectedUpdate || form_.bSingleAccessUpdate) && !form_.bAllAccess;
    if (bySelection_) {
        // A row marked twice is still one row.
        for (const QByteArray& row : form_.Grid1->SelectedRows())
            if (!selected_.contains(row))
                selected_.append(row);
        rows_ = static_cast<int>(selected_.size());
    } else {
        rows_ = std::max(0, table.RecordCount());
        if (rows_ > 0)
            table.First();
    }
    progress_.emplace(form_, rows_ > 1 ? rows_ : 0, rows_ > 1);
    progress_->SetStatus(status);
    form_.AbortRequested = false;
}

bool TImportRun::Step(int p) {
    if (p % 4 == 0)
        return progress_->Step(p);
    if (!form_.ProgressBar1->isHidden())
        form_.ProgressBar1->setValue(p);
    return form_.AbortRequested;
}

bool TImportRun::GoToRow(int p) {
    if (!bySelection_)
        return !form_.KADTable->Eof();
    const QByteArray& row = selected_[p];
    if (!form_.KADTable->BookmarkValid(row))
        return false;
    form_.KADTable->GotoBookmark(row);
    return true;
}

void TImportRun::NextRow() {
    if (!bySelection_ && !form_.KADTable->Eof())
        form_.KADTable->Next();
}

void TImportRun::SetStatus(const QString& text) {
    if (progress_)
        progress_->SetStatus(text);
}

bool SplitImportLine(const QString& line, QString& actField, QString& tableField) {
    qsizetype arrow = line.indexOf(QStringLiteral("->"));
    if (arrow < 0)
        arrow = line.indexOf(QStringLiteral("<-"));
    if (arrow < 0)
        return false;
    actField = line.left(arrow).trimmed();
    tableField = line.mid(arrow + 2).trimmed();
    return true;
}

QString FirstLineWithoutArrow(const TStringList& lines) {
    QString actField, tableField;
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines[i].trimmed().isEmpty() && !SplitImportLine(lines[i], actField, tableField))
            return lines[i];
    return {};
}

QString NoteEntryText(TBrindle& form) {
    QString text;
    for (int i = 0; i < form.NoteEntryFields.Count(); ++i) {
        const QString name = form.NoteEntryFields[i];
        const db::TField* field = name.isEmpty() ? nullptr : form.KADTable->FindField(name);
        if (!field)
            continue;
        QString value;
        try {
            value = field->AsString();
        } catch (...) {
        }
        text += QStringLiteral(" %1: %2\r\n").arg(name, value);
    }
    return text.trimmed();
}
