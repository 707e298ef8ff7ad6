/*
 * Implements the run that the batch engines into ACT! build around their row loop, and the helpers
 * that read the linked table's current row. The constructor saves and sets FollowSuspended and
 * opens the exchange frame in the ToACT direction. Begin must come before Walk: it posts any open
 * edit, fixes rows_ and starts the frame's progress. Walk then places the table on each row and
 * calls the engine's callback, while SetStatus throttles the label. The destructor restores
 * FollowSuspended, clears AbortRequested and shows a waiting status; the frame member is destroyed
 * after this body, so its report comes last.
 */
#include "exchange/ImportRun.h"

#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "exchange/MapLines.h"

#include "platform/widgets/DBGrid.h"

#include <QLabel>
#include <QScopeGuard>
#include <utility>

using namespace plat;

TImportRun::TImportRun(TBrindle& form) : form_(form), frame_(form, TExchangeRun::ToACT) {
    // std::exchange hands back the old value, so the destructor restores what was there rather
    // than forcing false.
    suspended_ = std::exchange(form_.FollowSuspended, true);
}

TImportRun::~TImportRun() {
    // A status set after the walk ended, or in a run that never walked, would otherwise never
    // reach the label.
    if (statusWaits_)
        showStatus();
    form_.FollowSuspended = suspended_;
    // Start also clears it, but clearing it here keeps an abort asked for late in this run from
    // reaching the next one.
    form_.AbortRequested = false;
}

void TImportRun::Begin(const QString& status) {
    db::TKADaoTable& table = *form_.KADTable;
    // An open edit or insert is stored before the walk moves the table off that row.
    if (table.State() == db::dsEdit || table.State() == db::dsInsert)
        table.Post();
    // Selection mode then always has at least the current row.
    if (form_.Grid1->SelectedRows().isEmpty())
        form_.Grid1->SelectCurrentRow();
    bySelection_ = (form_.bSelectedUpdate || form_.bSingleAccessUpdate) && !form_.bAllAccess;
    if (bySelection_) {
        // A row marked twice is still one row.
        for (const QByteArray& row : form_.Grid1->SelectedRows())
            if (!selected_.contains(row))
                selected_.append(row);
        // Bookmarks A, B, A give selected_ A, B and rows_ 2.
        rows_ = static_cast<int>(selected_.size());
    } else {
        // A negative count is taken as zero rows.
        rows_ = std::max(0, table.RecordCount());
        if (rows_ > 0)
            table.First();
    }
    frame_.Start(rows_, rows_ > 1);
    SetStatus(status);
}

void TImportRun::Walk(const std::function<bool()>& row) {
    db::TKADaoTable& table = *form_.KADTable;
    // The grid and the table's other controls catch up with the walk once, where it ends:
    // following every row of a long run would cost more than the row's own work.
    table.DisableControls();
    // The guard runs on every exit: an abort, false from the callback, or an exception out of it.
    const auto enable = qScopeGuard([&] {
        table.EnableControls();
        if (statusWaits_)
            showStatus();
    });
    for (int p = 0; p < rows_; ++p) {
        // Step numbers from 1. On an abort the current row is not processed and the counts stay as
        // they are.
        if (frame_.Step(p + 1))
            return;
        if (bySelection_) {
            // For example, a selected row that was deleted after it was marked.
            if (!table.BookmarkValid(selected_[p])) {
                ++frame_.Skipped;
                continue;
            }
            table.GotoBookmark(selected_[p]);
        } else if (table.Eof()) {
            ++frame_.Skipped;
            continue;
        }
        if (!row())
            return;
        // Next moves on from wherever the callback left the cursor. Selection mode instead jumps
        // by bookmark on each pass.
        if (!bySelection_)
            table.Next();
    }
}

void TImportRun::SetStatus(const QString& text) {
    status_ = text;
    statusWaits_ = true;
    // The first call shows the text at once because the timer is not valid yet. Later calls within
    // kStatusMs only store the text and leave statusWaits_ set.
    if (!statusShown_.isValid() || statusShown_.hasExpired(kStatusMs))
        showStatus();
}

void TImportRun::showStatus() {
    form_.StatusLbl->setText(status_);
    statusWaits_ = false;
    statusShown_.start();
}

QList<TMapLine> ImportPairs(const TStringList& lines, QString& malformed) {
    QList<TMapLine> pairs;
    for (int i = 0; i < lines.Count(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        TMapLine pair;
        if (!ReadMapLine(lines[i], pair)) {
            // Pairs read before this line are dropped along with it.
            malformed = lines[i];
            return {};
        }
        pairs.append(pair);
    }
    return pairs;
}

QString ImportRowName(TBrindle& form) {
    QStringList values;
    for (int i = 0; i < form.LinkTableFields.Count(); ++i)
        if (form.KADTable->FindField(form.LinkTableFields[i]))
            if (const QString value = ImportRowValue(form, form.LinkTableFields[i]).trimmed(); !value.isEmpty())
                values << value;
    // Link values "Acme" and "" give "Acme"; no values at all give "row 7" for record 7.
    return values.isEmpty() ? QStringLiteral("row %1").arg(form.KADTable->RecNo()) : values.join(QStringLiteral(", "));
}

QString ImportRowValue(TBrindle& form, const QString& tableField) {
    const db::TField* field = form.KADTable->FindField(tableField);
    return field ? ImportFieldValue(*field) : QString();
}

QString ImportFieldValue(const db::TField& field) {
    // A value whose text cannot be read becomes empty, so naming a row or building a note never
    // throws.
    try {
        return field.AsString();
    } catch (...) {
        return {};
    }
}

QString NoteEntryText(TBrindle& form) {
    QString text;
    for (int i = 0; i < form.NoteEntryFields.Count(); ++i) {
        const QString name = form.NoteEntryFields[i];
        if (!name.isEmpty() && form.KADTable->FindField(name))
            text += QStringLiteral(" %1: %2\r\n").arg(name, ImportRowValue(form, name));
    }
    return text.trimmed();
}
