// The SQL command: the user's SQL becomes a saved query of the linked database (a table's SQL
// a new one, shown in its place; a query's SQL its new text), with the ACT! placeholders
// filled for the record in view and the text as written kept as the query's template. And the
// make-table run, which turns such a query's rows into a new table.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "control/LongRun.h"
#include "control/Permissions.h"
#include "dataview/SQLU.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/jet/Dao.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <functional>

using namespace plat;

namespace {

const QString kTemplateKey = QStringLiteral("QueryTemplate");
const QString kTempQ = QStringLiteral("TempQ");

// The text trimmed, each line break a blank: the SQL as typed, on one line. (Removing the
// breaks instead would join the words on either side of them.)
QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace('\r', ' ');
    text.replace('\n', ' ');
    return text.trimmed();
}

bool Names(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseInsensitive); }

// Keeps the SQL as written as the template of the query of that settings key, as record
// following reads it; a text without placeholders needs none.
void KeepTemplate(const TBrindle& f, const QString& key, const QString& sql) {
    if (key.isEmpty())
        return;
    TIniFile settings(f.SettingsINI);
    if (sql.contains(QLatin1String("<<")))
        settings.WriteString(key, kTemplateKey, sql);
    else
        settings.DeleteKey(key, kTemplateKey);
}

// The settings key that the saved query of that name has.
QString QueryKey(const TBrindle& f, const QString& query) {
    db::TKADaoTable probe;
    probe.SetQueryDefName(query);
    return f.GetSettingsKey(probe);
}

// The starting SQL of a saved query: its kept template, else its text on one line.
QString QueryStartSQL(TBrindle& f, const QString& query) {
    const QString key = f.GetSettingsKey(*f.KADTable);
    const QString kept = key.isEmpty() ? QString() : TIniFile(f.SettingsINI).ReadString(key, kTemplateKey, QString());
    if (!kept.isEmpty())
        return kept;
    QString start;
    for (const QString& line : f.KADDatabase->GetQueryDefSQL(query).split('\n'))
        start += QString(line).remove('\r') + ' ';
    return start;
}

// Runs the command with the dialog's SQL; database failures raise.
void ApplySQL(TBrindle& f, TSQLDlg& dlg, bool query, const QString& start) {
    db::TKADaoTable& table = *f.KADTable;
    const QString newSQL = OneLine(dlg.Memo1->toPlainText());
    const QString oldSQL = OneLine(start);
    if ((newSQL == oldSQL || newSQL == start.trimmed()) && f.sFormFilter.isEmpty())
        return;
    TBusyCursor busy;
    QString sql = newSQL;
    f.TranslateQuerySQL(sql);
    // The engine describes the rows before anything is saved: a missing table or field is
    // refused now, not when the query first opens.
    if (!sql.isEmpty()) {
        const dao::QueryDefPtr probe = f.KADDatabase->CoreDatabase()->CreateQueryDef(QString(), sql);
        // The grid shows the rows of the query: a statement that changes data or tables has
        // none, and saved as the view it would run again at every open.
        if (!probe->ReturnsRecords())
            throw Exception(QStringLiteral("Only a SELECT statement can be saved as the view of this table. "
                                           "Nothing was saved: this SQL would change the database "
                                           "(UPDATE, DELETE, INSERT, SELECT INTO or a table definition)."));
        probe->QueryFields();
    }
    if (query) {
        const QString name = table.QueryDefName();
        table.Close();
        f.KADDatabase->SetQueryDefSQL(name, sql);
        f.QueryTemplate = newSQL;
        KeepTemplate(f, f.GetSettingsKey(table), newSQL);
        f.KADDatabase->RefreshDefinitions();
        return;
    }
    if (sql.isEmpty())
        return;  // no SQL makes no query: the table stays
    const QString name = dlg.QueryName->text().trimmed();
    if (name.isEmpty())
        throw Exception(QStringLiteral("The query needs a name."));
    f.KADDatabase->CreateQueryDef(name, sql);
    f.QueryTemplate = newSQL;
    KeepTemplate(f, QueryKey(f, name), newSQL);
    const QString previous = table.TableName();
    table.Close();
    table.SetTableName(QString());
    table.SetQueryDefName(name);
    if (f.TableList->findText(name, Qt::MatchFixedString) < 0)
        f.TableList->addItem(name);
    f.TableList->setCurrentIndex(f.TableList->findText(name, Qt::MatchFixedString));
    if (f.bExclusiveChk && Names(f.KADDatabase->QueryDefNames(), kTempQ))
        f.MakeTableRun(name, previous);
    else
        f.TableListChange();
}

}  // namespace

QString TBrindle::FreeQueryName(const QString& table) const {
    const auto taken = [this](const QString& name) {
        return Names(KADDatabase->QueryDefNames(), name) || Names(KADDatabase->TableNames(), name);
    };
    QString name = table + QStringLiteral("_Q1");
    for (int n = 2; taken(name); ++n)
        name = table + QStringLiteral("_Q") + QString::number(n);
    return name;
}

void TBrindle::SQLBtnClick() {
    if (!RoleAllows(opt::capDefineQueries))
        return;
    db::TKADaoTable& table = *KADTable;
    const bool query = table.TableName().isEmpty();
    const QString name = table.TableOrQueryName();
    if (name.isEmpty() || !KADDatabase->Connected())
        return;
    TSQLDlg dlg(this);
    QString start;
    if (query) {
        start = QueryStartSQL(*this, name);
    } else {
        start = QStringLiteral("SELECT * FROM [") + name + QStringLiteral("] ");
        if (!sFormFilter.isEmpty())
            start += QStringLiteral(" where ") + sFormFilter;
        dlg.QueryNameLbl->show();
        dlg.QueryName->show();
        dlg.QueryName->setText(FreeQueryName(name));
    }
    dlg.Memo1->setPlainText(start);
    if (Ui().ShowModal(dlg) != mrOk)
        return;
    try {
        ApplySQL(*this, dlg, query, start);
    } catch (...) {
        const QString message = ExceptionMessage();
        DebugTrace(QStringLiteral("EXCEPT SQLBtnClick: ") + message);
        Ui().MessageDlg(message, mtError, mbOK);
    }
    if (!table.Active() && !table.TableOrQueryName().isEmpty()) {
        try {
            table.Open();
        } catch (...) {
            DebugTrace(QStringLiteral("SQLBtnClick reopen: ") + ExceptionMessage());
        }
    }
}

namespace {

// The fields of a recordset by name, in order.
QStringList FieldNames(const dao::RecordsetPtr& rows) {
    QStringList names;
    const auto fields = rows->RecordFields();
    for (int i = 0; i < fields->Count(); ++i)
        names << fields->Item(i)->Name();
    return names;
}

// The key fields, each as the query result spells it; raises naming the first key that the
// result or "TempQ" lacks.
QStringList KeyFields(const QString& setting, const QStringList& result, const QStringList& tempQ) {
    QStringList keys;
    for (const QString& item : setting.split(';')) {
        const QString key = item.trimmed();
        if (key.isEmpty())
            continue;
        const qsizetype at = result.indexOf(QRegularExpression(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(key)), QRegularExpression::CaseInsensitiveOption));
        if (at < 0)
            throw Exception(QStringLiteral("The query result has no key field \"%1\".").arg(key));
        if (!Names(tempQ, key))
            throw Exception(QStringLiteral("The query \"%1\" has no key field \"%2\".").arg(kTempQ, key));
        keys << result[at];
    }
    if (keys.isEmpty())
        throw Exception(QStringLiteral("No key field is set for making a table of the query's rows "
                                       "([Setup] sExclusiveKey)."));
    return keys;
}

// The rows of the query are copied in runs along the order of the first key field: a run
// takes the rows whose key lies above the previous run's last key and up to the key of the
// CopyRun-th row after it, all rows of that key included, so that a run ends between two keys
// and each run finds its rows through the key's order instead of passing over the runs before
// it. Rows without a key come last. Between runs the status area answers Abort.
constexpr int kCopyRun = 8192;
// The parameter of a run's statements: the previous run's last key.
const QString kAfterKey = QStringLiteral("[Rows Copied Through Key]");

// The condition of the rows of the run after the key `after` up to `through` (no `after`: the
// first run; no `through`: the rows without a key).
QString RunCondition(const QString& key, bool after, bool through) {
    if (!through)
        return QStringLiteral("q.[%1] IS NULL").arg(key);
    const QString upTo = QStringLiteral("q.[%1] <= [Run Last Key]").arg(key);
    return after ? QStringLiteral("q.[%1] > %2 AND ").arg(key, kAfterKey) + upTo : upTo;
}

// The statement that appends the query's rows of a run that "TempQ" does not hold to the new
// table.
QString NewRowsSQL(const QString& query, const QStringList& keys, const QString& newTable, const QStringList& fields,
                   const QString& run) {
    QStringList match;
    for (const QString& key : keys)
        match << QStringLiteral("t.[%1] = q.[%1]").arg(key);
    const QString rows = QStringLiteral("FROM [%1] AS q WHERE %2 AND NOT EXISTS (SELECT 1 FROM [%3] AS t WHERE %4)")
                             .arg(query, run, kTempQ, match.join(QLatin1String(" AND ")));
    QStringList into, from;
    for (const QString& field : fields) {
        into << '[' + field + ']';
        from << QStringLiteral("q.[") + field + ']';
    }
    return QStringLiteral("INSERT INTO [%1] (%2) SELECT %3 ").arg(newTable, into.join(','), from.join(',')) + rows;
}

// Sets the parameters of a run's statement by name.
void SetRunParameters(const dao::QueryDefPtr& statement, const Variant& after, const Variant& through) {
    const auto parameters = statement->QueryParameters();
    for (int i = 0; i < parameters->Count(); ++i) {
        const auto parameter = parameters->Item(i);
        parameter->SetValue('[' + parameter->Name() + ']' == kAfterKey ? after : through);
    }
}

// Copies the query's rows that "TempQ" lacks into the new table, run by run; `step` is told the
// query rows passed so far and returns true to stop after the run.
void CopyNewRows(const dao::DatabasePtr& database, const QString& query, const QStringList& keys,
                 const QString& newTable, const QStringList& fields, const std::function<bool(int)>& step) {
    const QString& key = keys.first();
    const QString last = QStringLiteral(
        "SELECT Max(r.[%1]), Count(*) FROM (SELECT TOP %2 q.[%1] FROM [%3] AS q WHERE q.[%1] IS NOT NULL%4 "
        "ORDER BY q.[%1]) AS r");
    Variant after;
    bool first = true;
    int passed = 0;
    for (;;) {
        const dao::QueryDefPtr bound = database->CreateQueryDef(
            QString(), last.arg(key).arg(kCopyRun).arg(query, first ? QString() : " AND q.[" + key + "] > " + kAfterKey));
        SetRunParameters(bound, after, {});
        const dao::RecordsetPtr found = bound->OpenRecordset(dao::dbOpenSnapshot);
        const auto values = found->RecordFields();
        const Variant through = values->Item(0)->Value();
        const int count = values->Item(1)->Value().ToInt();
        found->Close();
        if (count == 0)
            break;
        const dao::QueryDefPtr copy =
            database->CreateQueryDef(QString(), NewRowsSQL(query, keys, newTable, fields, RunCondition(key, !first, true)));
        SetRunParameters(copy, after, through);
        copy->Execute(dao::dbFailOnError);
        passed += count;
        after = through;
        first = false;
        if (step(passed))
            return;
    }
    database->Execute(NewRowsSQL(query, keys, newTable, fields, RunCondition(key, false, false)), dao::dbFailOnError);
    step(passed);
}

// The new table's name: the query's own, else the previous table's name with "_Query" and
// the first number that names no table or query.
QString NewTableName(const TKADaoDatabase& database, const QString& query, const QString& previousTable) {
    const auto taken = [&](const QString& name) {
        return Names(database.TableNames(), name) || Names(database.QueryDefNames(), name);
    };
    QString name = query;
    for (int n = 1; taken(name); ++n)
        name = previousTable + QStringLiteral("_Query") + QString::number(n);
    return name;
}

}  // namespace

void TBrindle::MakeTableRun(const QString& query, const QString& previousTable) {
    const dao::DatabasePtr database = KADDatabase->CoreDatabase();
    QString newTable;
    QStringList keys, names;
    // Checked before anything is made: the key fields, the new table's fields.
    try {
        QList<int> types, sizes, none;
        {
            const dao::RecordsetPtr result = database->OpenRecordset(query, dao::dbOpenForwardOnly);
            const dao::RecordsetPtr tempQ = database->OpenRecordset(kTempQ, dao::dbOpenForwardOnly);
            keys = KeyFields(sExclusiveKey, FieldNames(result), FieldNames(tempQ));
            newTable = NewTableName(*KADDatabase, query, previousTable);
            const auto fields = result->RecordFields();
            for (int i = 0; i < fields->Count(); ++i) {
                names << fields->Item(i)->Name();
                types << fields->Item(i)->Type();
                sizes << fields->Item(i)->Size();
                none << 0;
            }
            // Closed before the table is made: a recordset open at a write keeps the keys of
            // all its rows, a million rows' worth for a large query.
            result->Close();
            tempQ->Close();
        }
        KADDatabase->CreateTable(newTable, names, types, sizes, none, none);
    } catch (...) {
        const QString message = ExceptionMessage();
        DebugTrace(QStringLiteral("EXCEPT MakeTableRun: ") + message);
        Ui().MessageDlg(message, mtError, mbOK);
        TableListChange();  // the query shows; it and "TempQ" stay
        return;
    }

    KADTable->Close();
    setToolTip(MaskPasswords(KADDatabase->Database()) + QStringLiteral(", [") + newTable + ']');
    AbortRequested = false;
    const dao::WorkspacePtr workspace = KADDatabase->CoreWorkspace();
    QString failure;
    {
        // Record following and polling wait while the rows are copied.
        const bool wasBusy = BatchBusy;
        BatchBusy = true;
        const auto restore = qScopeGuard([this, wasBusy] {
            AbortRequested = false;
            BatchBusy = wasBusy;
        });
        const QString text = QStringLiteral("Creating new table from complex query...please wait.");
        TLongRun run(*this, 0);
        // The copy is one transaction: a failure leaves no row; an Abort keeps the runs copied.
        if (!run.Step(0, text)) {
            workspace->BeginTrans();
            try {
                run.SetTotal(database
                                 ->OpenRecordset(QStringLiteral("SELECT Count(*) FROM [%1]").arg(query),
                                                 dao::dbOpenSnapshot)
                                 ->RecordFields()
                                 ->Item(0)
                                 ->Value()
                                 .ToInt());
                CopyNewRows(database, query, keys, newTable, names, [&](int passed) { return run.Step(passed, text); });
                workspace->CommitTrans();
            } catch (...) {
                failure = ExceptionMessage();
                DebugTrace(QStringLiteral("EXCEPT MakeTableRun: ") + failure);
                try {
                    workspace->Rollback();
                } catch (...) {
                    DebugTrace(QStringLiteral("MakeTableRun rollback: ") + ExceptionMessage());
                }
            }
        }
    }
    KADTable->Close();

    const auto dropItem = [this](const QString& name) {
        const int at = TableList->findText(name, Qt::MatchFixedString);
        if (at >= 0)
            TableList->removeItem(at);
    };
    if (!failure.isEmpty()) {
        // Nothing of the run stays: the query and "TempQ" remain for another try.
        try {
            KADDatabase->DeleteTable(newTable);
        } catch (...) {
            DebugTrace(QStringLiteral("MakeTableRun drop: ") + ExceptionMessage());
        }
        Ui().MessageDlg(failure, mtError, mbOK);
        TableListChange();
        return;
    }
    for (const QString& name : {query, kTempQ}) {
        try {
            KADDatabase->DeleteQueryDef(name);
        } catch (...) {
            DebugTrace(QStringLiteral("MakeTableRun delete query: ") + ExceptionMessage());
        }
        dropItem(name);
    }
    if (TableList->findText(newTable, Qt::MatchFixedString) < 0)
        TableList->addItem(newTable);
    TableList->setCurrentIndex(TableList->findText(newTable, Qt::MatchFixedString));
    TableListChange();
    if (Ui().MessageBox(QStringLiteral("Would you like to create an ACT Lookup from these results now??"),
                        gProductTitle, MB_YESNO | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
        return;
    for (int column = 0; column < Grid1->ColumnCount(); ++column) {
        if (Grid1->ColumnFieldName(column).compare(keys.first(), Qt::CaseInsensitive) == 0) {
            Grid1->SetSelectedIndex(column);
            break;
        }
    }
    LookupALLRecords1Click();
}
