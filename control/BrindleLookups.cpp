// Lookups from table rows into ACT!: the rows selected in the master grid, every row of the
// master table, or (in table-master mode) the row moved to make ACT! show the records their
// lookup pairs match. Under ACT! 6 the control runs the queries on ACT!'s record sets and
// hands the ids found to the view; under ACT! 2005+ the plug-in gets one call per condition.
#include "control/ActFieldsU.h"
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"
#include "control/LongRun.h"

#include "platform/com/Guid.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Panel.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>
#include <QToolButton>
#include <optional>
#include <vector>

using namespace plat;

namespace {

constexpr DISPID kLookupRecords = 5;  // ACTNet.LookupRecords
constexpr int kUniqueIdField = 1;     // ACT! 6 field ids
constexpr int kEmailField = 200;

// A unique-id value as ACT! takes it: the field's 16 bytes as braced GUID text; empty when
// the field holds no 16 bytes or the all-zero GUID.
QString GuidText(const db::TField& field) {
    if (field.IsNull())
        return {};
    const QByteArray bytes = field.AsBytes();
    if (bytes.size() != 16 || bytes.count('\0') == 16)
        return {};
    return GUIDToString(db::BytesToGuid(bytes));
}

// One term of an ACT! 6 query: ("Field" = "value"). ACT! reads a doubled quote inside a
// literal as one quote, so no value can end its literal early.
QString Act6Term(const QString& field, const QString& value) {
    const auto literal = [](QString text) { return '"' + text.replace('"', QLatin1String("\"\"")) + '"'; };
    return '(' + literal(field) + QLatin1String(" = ") + literal(value) + ')';
}

// What a row leaves for the run.
enum class TRowEnd { Next, EndRun };

// One lookup run: the found counter, the ids collected (ACT! 6) or the conditions sent
// (ACT! 2005+), the hourglass, the master table's controls held and the status area for
// more than one row. However the run ends, the controls come back and Abort is cleared.
class TLookupRun {
public:
    TLookupRun(TBrindle& form, int rows, bool allRows)
        : form_(form), rows_(rows), allRows_(allRows), area_(form, rows > 1 ? rows : 0, rows > 1) {
        try {
            if (!form_.bACT2005) {
                records_ = form_.ACTDatabase.Get(form_.RecordType == 1 ? QStringLiteral("Contact")
                                                                       : QStringLiteral("Group"));
                records_.Put(QStringLiteral("Query"), QString());
                records_.Call(QStringLiteral("Execute"));
            }
        } catch (...) {
            form_.AbortRequested = false;
            throw;
        }
        form_.KADTable->DisableControls();
    }
    ~TLookupRun() {
        form_.AbortRequested = false;
        form_.KADTable->EnableControls();
    }
    TLookupRun(const TLookupRun&) = delete;
    TLookupRun& operator=(const TLookupRun&) = delete;

    // Row `row` (from 0 for the selected rows, from 1 for all rows) is about to be looked up:
    // every fourth row shows the progress and lets the Abort button through. True to stop.
    bool Step(int row) {
        if (row % 4 == 0) {
            area_.SetStatus(QStringLiteral("Searching: %1 of %2, Found: %3").arg(row).arg(rows_).arg(found_));
            area_.Step(row);
        }
        return form_.AbortRequested;
    }

    // The current row of KADTable, the `index`-th of the run.
    TRowEnd Row(int index) { return form_.bACT2005 ? rowNet(index) : rowAct6(); }

    // What the run found, shown in ACT!.
    void Show() {
        if (form_.bACT2005) {
            if (rows_ > 0 && !lastFlagSent_ && !lastField_.isEmpty() && !lastValue_.isEmpty())
                lookupRecords(lastField_, lastValue_, 0, 1);
            return;
        }
        if (!ids_.isEmpty()) {
            form_.ContactViewObj.Call(QStringLiteral("LookupAll"));
            form_.ContactViewObj.Call(QStringLiteral("CreateLookup"), ids_);
        }
        records_.Put(QStringLiteral("Query"), QString());
    }

private:
    struct TPair {
        db::TField* Field = nullptr;
        TActField* Entry = nullptr;
        QString Value;
    };

    // Pair i in the current row: its table field, its ACT! field and the row's value. False
    // skips the pair: the table or the catalogue lacks it, or the value is empty.
    bool pair(int i, TPair& p) const {
        p.Field = form_.KADTable->FindField(form_.LookupTableFields[i]);
        p.Entry = dynamic_cast<TActField*>(form_.LookupACTFields.Objects(i));
        if (!p.Field || !p.Entry)
            return false;
        const bool uniqueId = p.Entry->FieldName.toLower().contains(QLatin1String("uniqueid"));
        p.Value = uniqueId && !allRows_ ? GuidText(*p.Field) : p.Field->AsString();
        return !p.Value.isEmpty();
    }

    // The ACT! 6 query term's field name: the catalogue's label, or over all rows the label
    // ACT!'s record set gives for the field id (read once per pair).
    QString act6FieldName(int i, const TActField& entry) {
        if (!allRows_)
            return entry.FieldName;
        if (labels_.size() <= static_cast<size_t>(i))
            labels_.resize(i + 1);
        if (!labels_[i])
            labels_[i] = VarToStr(records_.Get(QStringLiteral("Fields")).Get(QStringLiteral("Label"), entry.FieldIndex));
        return *labels_[i];
    }

    // Runs `use` on each pair that has a value in the current row; a failure inside one pair
    // skips that pair. A row end that `use` answers ends the walk.
    template <class Use>
    std::optional<TRowEnd> eachPair(Use use) {
        for (int i = 0; i < form_.LookupTableFields.Count(); ++i) {
            try {
                TPair p;
                if (!pair(i, p))
                    continue;
                if (const std::optional<TRowEnd> end = use(i, p))
                    return end;
            } catch (const std::exception& e) {
                DebugTrace(QStringLiteral("EXCEPT ExecQuery: ") + QString::fromUtf8(e.what()));
            }
        }
        return std::nullopt;
    }

    TRowEnd rowAct6() {
        records_.Put(QStringLiteral("Query"), QString());
        QString query;
        const std::optional<TRowEnd> end = eachPair([&](int i, const TPair& p) -> std::optional<TRowEnd> {
            const QString& text = p.Value;
            if (form_.bTranslateID && p.Entry->FieldIndex == kUniqueIdField && p.Field->Size() >= 36 &&
                text.size() == 36) {
                QString id;
                AccessIDToACTID(text, id);
                if (!id.isEmpty())
                    records_.Call(QStringLiteral("GoTo"), id);
                // One row of many whose record is gone matches nothing; the others still count.
                if (id.isEmpty() || VarToStr(records_.Get(QStringLiteral("Data"), kUniqueIdField)) != id)
                    return rows_ < 2 ? TRowEnd::EndRun : TRowEnd::Next;
                if (rows_ < 2) {
                    form_.ContactViewObj.Call(QStringLiteral("GoTo"), id);
                    return TRowEnd::EndRun;
                }
                ids_ += VarToStr(records_.Get(QStringLiteral("Data"), kUniqueIdField));
                return std::nullopt;
            }
            query += (query.isEmpty() ? QLatin1String(" ") : QLatin1String(" AND ")) +
                     Act6Term(act6FieldName(i, *p.Entry), text);
            return std::nullopt;
        });
        if (end)
            return *end;
        if (query.isEmpty())
            return TRowEnd::Next;
        TPair first;
        if (!allRows_ && form_.LookupTableFields.Count() == 1 && pair(0, first) &&
            first.Entry->FieldIndex == kEmailField) {
            ids_ += form_.GetIDFromEmail(first.Field->AsString());
            return TRowEnd::Next;
        }
        records_.Put(QStringLiteral("Query"), query);
        records_.Call(QStringLiteral("Execute"));
        // Only a query ACT! could not run is passed over; its record set is the one before.
        if (records_.Get(QStringLiteral("Error")).ToBool())
            return TRowEnd::Next;
        const int count = records_.Get(QStringLiteral("Recordcount")).ToInt();
        if (count < 1)
            return TRowEnd::Next;
        ++found_;
        // The ids come from the record set that ran the query: in the group view the groups.
        records_.Call(QStringLiteral("MoveFirst"));
        for (int k = 0; k < count; ++k) {
            ids_ += VarToStr(records_.Get(QStringLiteral("Data"), kUniqueIdField));
            records_.Call(QStringLiteral("MoveNext"));
        }
        records_.Put(QStringLiteral("Query"), QString());
        return TRowEnd::Next;
    }

    TRowEnd rowNet(int index) {
        eachPair([&](int, const TPair& p) -> std::optional<TRowEnd> {
            const QString& text = p.Value;
            const QString& field = p.Entry->FieldName;
            // A condition already sent is sent once; the separator keeps "AB"+"C" apart from
            // "A"+"BC".
            const QString term = field + QChar(0x1F) + text;
            lastField_ = field;
            lastValue_ = text;
            const bool last = index == rows_ - 1;
            if (sent_.contains(term)) {
                if (last)
                    lastFlagSent_ = false;
                return std::nullopt;
            }
            const QString result = lookupRecords(field, text, index == 0 ? 1 : 0, last ? 1 : 0);
            if (!result.isEmpty() && result.size() < 36) {
                bool number = false;
                const int count = result.toInt(&number);
                if (number)
                    found_ = count;
            } else if (!result.isEmpty()) {
                found_ = static_cast<int>(result.size() / 36);
            }
            sent_.insert(term);
            return std::nullopt;
        });
        return TRowEnd::Next;
    }

    QString lookupRecords(const QString& field, const QString& value, int first, int last) {
        if (last == 1)
            lastFlagSent_ = true;
        return VarToStr(form_.ACTNet.Invoke(kLookupRecords, DISPATCH_METHOD,
                                            {Variant(form_.ACTTableName), Variant(field), Variant(QStringLiteral("=")),
                                             Variant(value.trimmed()), Variant(first), Variant(last)}));
    }

    TBrindle& form_;
    const int rows_;
    const bool allRows_;
    TBusyCursor busy_;
    TLongRun area_;
    OleVariant records_;  // ACT! 6: the record set the queries run on
    int found_ = 0;
    QString ids_;                                 // ACT! 6: the ids found, joined
    std::vector<std::optional<QString>> labels_;  // ACT! 6, all rows: the pairs' field labels
    QSet<QString> sent_;                          // ACT! 2005+: the conditions sent
    QString lastField_, lastValue_;               // ACT! 2005+: the last condition of the run
    bool lastFlagSent_ = false;
};

}  // namespace

// The lookup pairs of a run: those the designer leaves when the user asked from the menu,
// else the link pairs. False when there are none.
static bool LookupPairsReady(TBrindle& form, bool fromMenu) {
    if (fromMenu) {
        form.ShowLookupDesigner();
    } else {
        form.LookupTableFields.Assign(form.LinkTableFields);
        form.LookupACTFields.Assign(form.LinkACTFields);
    }
    return form.LookupTableFields.Count() > 0;
}

// Nothing starts while a long run shows the status area, the master table is held or closed.
static bool LookupAllowed(TBrindle& form, db::TDataSet& dataSet) {
    if (LongRunUnderWay(form) || !form.Grid1->isEnabled() || form.KADTable->ControlsDisabled() ||
        !form.KADTable->Active())
        return false;
    form.panCounter->SetCaption(dataSet.Active() && !dataSet.IsEmpty() ? TBrindle::RecordPositionText(dataSet)
                                                                       : QStringLiteral("0/0"));
    return true;
}

void TBrindle::ExecQuery(db::TDataSet& dataSet, bool fromMenu) {
    if (!LookupAllowed(*this, dataSet))
        return;
    const QList<QByteArray> rows = Grid1->SelectedRows();
    const int n = static_cast<int>(rows.size());
    if (!(n > 1 || fromMenu || iMode == 1) || !OpenACTDatabase(true) || !LookupPairsReady(*this, fromMenu))
        return;
    TLookupRun run(*this, n, false);
    for (int i = 0; i < n; ++i) {
        if (n > 1) {
            if (run.Step(i))
                break;
            if (!KADTable->BookmarkValid(rows[i]))
                continue;
            KADTable->GotoBookmark(rows[i]);
        }
        if (run.Row(i) == TRowEnd::EndRun)
            return;
    }
    if (n > 1) {
        try {
            KADTable->First();
        } catch (...) {
        }
    }
    run.Show();
}

void TBrindle::ExecQueryAll(db::TDataSet& dataSet, bool fromMenu) {
    if (bACT2005) {
        const auto afterScroll = std::exchange(KADTable->AfterScroll, nullptr);
        const auto restore = qScopeGuard([&] {
            Grid1->UnselectAll();
            KADTable->AfterScroll = afterScroll;
        });
        Grid1->SelectAll();
        ExecQuery(dataSet, true);
        return;
    }
    if (!LookupAllowed(*this, dataSet))
        return;
    const int n = std::max(0, KADTable->RecordCount());
    if (!(n >= 1 || fromMenu || iMode == 1) || !OpenACTDatabase(true) || !LookupPairsReady(*this, fromMenu))
        return;
    TLookupRun run(*this, n, true);
    int row = 0;
    for (KADTable->First(); !KADTable->Eof(); KADTable->Next()) {
        if (run.Step(++row))
            break;
        if (run.Row(row - 1) == TRowEnd::EndRun)
            return;
    }
    KADTable->First();
    run.Show();
}

QString TBrindle::GetIDFromEmail(const QString& address) {
    try {
        if (!OpenACTDatabase(true))
            return {};
        const OleVariant email = ACTDatabase.Get(QStringLiteral("Email"));
        email.Call(QStringLiteral("ClearContactScope"));
        email.Call(QStringLiteral("MoveFirst"));
        email.Call(QStringLiteral("Lookup"), 25, address, 1);
        if (email.Get(QStringLiteral("recordcount")).ToInt() == 1)
            return VarToStr(email.Get(QStringLiteral("Data"), 28));
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("EXCEPT GetIDFromEmail: ") + QString::fromUtf8(e.what()));
    }
    return {};
}

// Both commands hold record following off while ACT! shows what they found.
static void FollowSuspendedAround(TBrindle& form, void (TBrindle::*run)(db::TDataSet&, bool)) {
    form.FollowSuspended = true;
    const auto clear = qScopeGuard([&] { form.FollowSuspended = false; });
    (form.*run)(*form.KADTable, true);
}

void TBrindle::Lookupselectedrecords1Click() { FollowSuspendedAround(*this, &TBrindle::ExecQuery); }

void TBrindle::LookupALLRecords1Click() { FollowSuspendedAround(*this, &TBrindle::ExecQueryAll); }

void TBrindle::KADTableAfterScroll(db::TDataSet& dataSet) {
    const Qt::KeyboardModifiers extending = Qt::ShiftModifier | Qt::ControlModifier;
    if (LongRunUnderWay(*this) ||
        ((QGuiApplication::keyboardModifiers() | Grid1->InputModifiers()) & extending))
        return;
    try {
        panCounter->SetCaption(RecordPositionText(*KADTable));
    } catch (...) {
    }
    if (FollowSuspended || iMode != 1)
        return;
    if (Grid1->SelectedRows().isEmpty())
        Grid1->SelectCurrentRow();
    if (Grid1->SelectedRows().size() != 1)
        return;
    FollowSuspended = true;
    const auto afterScroll = std::exchange(KADTable->AfterScroll, nullptr);
    const auto restore = qScopeGuard([&] {
        KADTable->AfterScroll = afterScroll;
        FollowSuspended = false;
    });
    try {
        ExecQuery(dataSet, false);
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("EXCEPT KADTableAfterScroll: ") + QString::fromUtf8(e.what()));
    }
}
