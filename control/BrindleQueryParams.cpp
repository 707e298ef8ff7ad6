// Query parameters: the values of a saved query's parameters, kept per query in its
// parameter file (".aap"), each a fixed text, "NULL" or a placeholder of an ACT! field.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "dataview/QueryDefDlgU.h"
#include "platform/files/Files.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/Panel.h"

using namespace plat;

void TBrindle::PresetQueryParams(const QStringList& names, TStringList& values) {
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        QString field = name;
        const qsizetype open = name.lastIndexOf('[');
        if (open >= 0) {
            const qsizetype close = name.indexOf(']', open);
            if (close < 0)
                continue;
            field = name.mid(open + 1, close - open - 1);
        }
        const int entry = field.isEmpty() ? -1 : ContactFields.IndexOf(field);
        if (entry < 0)
            continue;
        while (values.Count() <= i)
            values.Add(QString());
        values.SetStrings(i, QStringLiteral("<<") + ContactFields[entry] + QStringLiteral(">>"));
    }
}

bool TBrindle::AskQueryParams(const db::TKADaoTable& table, TStringList& values) {
    QStringList names, types;
    table.GetQueryDefParameters(names, types);
    PresetQueryParams(names, values);
    TQueryDefDlg dlg(this);
    dlg.DatabasePath = KADDatabase->Database();
    for (int i = 0; i < ContactFields.Count(); ++i)
        dlg.ACTFieldNames << ContactFields[i];
    return dlg.EditParameters(names, types, values);
}

void TBrindle::DefineQueryParams1Click() { EditQueryParams(); }

// OK keeps the values (in the parameter file too) and reads the query's rows with them,
// whether or not their count changed; Cancel leaves everything as it was.
void TBrindle::EditQueryParams() {
    db::TKADaoTable& table = *KADTable;
    if (!table.TableName().isEmpty() || table.QueryDefName().isEmpty())
        return;  // only a saved query has parameters
    const QString key = GetSettingsKey(table);
    const QString file = key.isEmpty() ? QString() : SettingsPath + key + QStringLiteral(".aap");
    TStringList values;
    values.Assign(QueryParams);
    try {
        if (!file.isEmpty() && FileExists(file))
            values.LoadFromFile(file);
        if (!AskQueryParams(table, values))
            return;
        QueryParams.Assign(values);
        if (!file.isEmpty()) {
            if (QueryParams.Count() > 0)
                QueryParams.SaveToFile(file);
            else
                DeleteFile(file);
        }
        if (QueryParams.Count() > 0)
            TranslateQueryParams();
        else
            table.SetQueryDefParameters({});
        if (table.Active())
            table.Requery();
        else
            table.Open();
        panCounter->SetCaption(RecordPositionText(table));
    } catch (...) {
        const QString message = ExceptionMessage();
        DebugTrace(QStringLiteral("EXCEPT EditQueryParams: ") + message);
        Ui().MessageDlg(message, mtError, mbOK);
    }
}
