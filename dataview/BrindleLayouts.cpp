// Grid layouts, kept per table in the layout INI of the database: for each table or saved query,
// a section of the columns in order ("field=width", "-1" for a hidden one) followed by the
// grid's row height and options, and a section "<name>_$Protect" of the read-only columns.
// The master grid's file is LayoutINIFN; the detail grid's is "G2_" + its name, beside it.
//
// An INI key names a column or an option once (keys ignore case). A field named like an
// option keeps its column line, and that option is then neither written nor read for the
// table: it keeps its default.
#include "control/BrindleImpl1.h"

#include "control/HelperU.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/DBGrid.h"

#include <QFileInfo>

using namespace plat;

namespace {

const QString kProtect = QStringLiteral("_$Protect");
const QString kRowHeight = QStringLiteral("DefaultRowHeight");
const QString kAutoSize = QStringLiteral("GridAutoSize");
const QString kAutoWidth = QStringLiteral("GridAutoWidth");
const QString kTranslateMode = QStringLiteral("iTranslateMode");

// The Boolean options after GridAutoSize and GridAutoWidth, in the order they are written.
struct TFlagKey {
    const char* Key;
    bool TDBGridSettings::*Flag;
};
constexpr TFlagKey kFlags[] = {
    {"DisplayImages", &TDBGridSettings::DisplayImages},     {"DisplayMemo", &TDBGridSettings::DisplayMemo},
    {"DisplayBoolean", &TDBGridSettings::DisplayBoolean},   {"DisplayDateTime", &TDBGridSettings::DisplayDateTime},
    {"FullSizeMemo", &TDBGridSettings::FullSizeMemo},       {"UseRowColors", &TDBGridSettings::UseRowColors},
    {"MultiLineTitles", &TDBGridSettings::MultiLineTitles}, {"MultiLineRows", &TDBGridSettings::MultiLineRows},
    {"EnterAsTab", &TDBGridSettings::EnterAsTab},           {"CellHints", &TDBGridSettings::CellHints},
};

// A name the layout INI can hold as a section (the INI file refuses the others).
bool fitsSection(const QString& name) {
    return !name.trimmed().isEmpty() && !name.contains(']') && !name.contains('\r') && !name.contains('\n');
}

// The first column of a field name; -1 when there is none.
int columnNamed(const TDBGrid& grid, QStringView name, Qt::CaseSensitivity cs) {
    for (int i = 0; i < grid.ColumnCount(); ++i)
        if (name.compare(grid.ColumnFieldName(i), cs) == 0)
            return i;
    return -1;
}

// The option keys of one section that no column line takes.
class TLayoutOptions {
public:
    TLayoutOptions(TIniFile& ini, const QString& section, const TDBGrid& grid)
        : ini_(ini), section_(section), grid_(grid) {}

    int Read(const QString& key, int def) const { return free(key) ? ini_.ReadInteger(section_, key, def) : def; }
    void Write(const QString& key, int value) {
        if (free(key))
            ini_.WriteInteger(section_, key, value);
    }

private:
    bool free(const QString& key) const { return columnNamed(grid_, key, Qt::CaseInsensitive) < 0; }

    TIniFile& ini_;
    QString section_;
    const TDBGrid& grid_;
};

// Shows the columns of the fields in the order of their definitions.
void showInDefinitionOrder(TDBGrid& grid, const db::TFieldDefs& defs) {
    for (int i = 0; i < defs.Count(); ++i) {
        for (int column = 0; column < grid.ColumnCount(); ++column) {
            if (grid.ColumnFieldName(column) == defs.Items(i).Name) {
                grid.SetColumnVisible(column, true);
                grid.MoveColumn(column, i);
            }
        }
    }
}

// The display options that "Restore Layout Defaults" gives both grids.
void restoreDisplay(TDBGridSettings& settings) {
    settings.DisplayImages = settings.DisplayMemo = settings.DisplayBoolean = settings.DisplayDateTime = true;
    settings.FullSizeMemo = settings.UseRowColors = settings.MultiLineTitles = settings.MultiLineRows = false;
    settings.EnterAsTab = false;
}

// The layout INI of a grid; empty while no database named one.
QString layoutFileOf(const TBrindle& form, const TDBGrid* grid) {
    if (form.LayoutINIFN.isEmpty() || grid != form.Grid2)
        return form.LayoutINIFN;
    const QFileInfo master(form.LayoutINIFN);
    return master.path() + '/' + QStringLiteral("G2_") + master.fileName();
}

}  // namespace

void TBrindle::MySaveLayout(TDBGrid* grid, const QString& section) {
    const db::TDataSet* data = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (section.isEmpty() || !data || !data->Active() || (grid == Grid2 && Grid2->isHidden()))
        return;
    const QString file = layoutFileOf(*this, grid);
    if (file.isEmpty() || !fitsSection(section)) {
        DebugTrace(QStringLiteral("MySaveLayout: no layout kept for ") + section);
        return;
    }
    try {
        TIniFile ini(file);
        const QString protect = section + kProtect;
        ini.EraseSection(protect);
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            try {
                if (grid->ColumnReadOnly(i))
                    ini.WriteString(protect, grid->ColumnFieldName(i), QStringLiteral("1"));
            } catch (...) {
            }
        }

        ini.EraseSection(section);
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            const QString name = grid->ColumnFieldName(i);
            if (grid->ColumnVisible(i) && (name.isEmpty() || grid->ColumnWidth(i) < 1))
                continue;
            try {
                ini.WriteInteger(section, name, grid->ColumnVisible(i) ? grid->ColumnWidth(i) : -1);
            } catch (...) {  // a field name that cannot be a key: the column keeps no line
                DebugTrace(QStringLiteral("MySaveLayout: column not kept: ") + ExceptionMessage());
            }
        }

        TLayoutOptions options(ini, section, *grid);
        const TDBGridSettings& settings = grid->Settings();
        options.Write(grid->objectName() + kRowHeight, grid->DefaultRowHeight());
        options.Write(kAutoSize, settings.AutoSize);
        options.Write(kAutoWidth, settings.AutoWidth);
        for (const TFlagKey& flag : kFlags)
            options.Write(QLatin1String(flag.Key), settings.*flag.Flag);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT MySaveLayout: ") + ExceptionMessage());
    }
}

void TBrindle::MyLoadLayout(TDBGrid* grid, const QString& section) {
    if (!grid)
        return;
    if (grid == Grid1) {
        try {
            SetupGridControls();
        } catch (...) {
            DebugTrace(QStringLiteral("EXCEPT SetupGridControls: ") + ExceptionMessage());
        }
    }
    if (grid == Grid2 && Grid2->isHidden())
        return;
    const QString file = layoutFileOf(*this, grid);
    if (file.isEmpty() || !fitsSection(section)) {
        DebugTrace(QStringLiteral("MyLoadLayout: no layout kept for ") + section);
        return;
    }
    const TBusyCursor busy;
    try {
        TIniFile ini(file);
        TLayoutOptions options(ini, section, *grid);
        grid->SetDefaultRowHeight(options.Read(grid->objectName() + kRowHeight, grid->DefaultRowHeight()));
        TDBGridSettings settings = grid->Settings();
        settings.AutoSize = options.Read(kAutoSize, 0) != 0;
        settings.AutoWidth = options.Read(kAutoWidth, 3);
        for (const TFlagKey& flag : kFlags)
            settings.*flag.Flag = options.Read(QLatin1String(flag.Key), settings.*flag.Flag) != 0;
        grid->SetSettings(settings);

        // Each line puts its column at the line's place; "-1" (or any width below 1) hides it.
        // Lines of other names (options, fields no longer there) keep their places.
        const QStringList lines = ini.ReadSectionValues(section);
        for (int i = 0; i < lines.size(); ++i) {
            const qsizetype split = lines[i].indexOf('=');
            bool isWidth = false;
            const int width = lines[i].mid(split + 1).toInt(&isWidth);
            const int column = columnNamed(*grid, QStringView(lines[i]).left(split), Qt::CaseSensitive);
            if (!isWidth || column < 0)
                continue;
            if (width < 1) {
                grid->SetColumnVisible(column, false);
                continue;
            }
            grid->SetColumnVisible(column, true);
            grid->SetColumnWidth(column, width);
            grid->MoveColumn(column, i);
        }
        // The options again, now that the columns are in place: an automatic fit takes them as loaded.
        grid->SetSettings(grid->Settings());

        // The columns listed with "1" are read-only, those listed otherwise editable; a column
        // the file does not name keeps its flag (a protection set since the last save stays).
        const QStringList protect = ini.ReadSectionValues(section + kProtect);
        for (const QString& line : protect) {
            const qsizetype split = line.indexOf('=');
            const int column = columnNamed(*grid, QStringView(line).left(split), Qt::CaseInsensitive);
            if (column >= 0)
                grid->SetColumnReadOnly(column, line.mid(split + 1).toLower() == QLatin1String("1"));
        }

        if (grid == Grid1)
            iTranslateMode = options.Read(kTranslateMode, iTranslateMode);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT MyLoadLayout: ") + ExceptionMessage());
    }
}

void TBrindle::RestoreDefaults1Click() {
    try {
        KADDatabase->RefreshDefinitions();
        const QString section = KADTable->TableOrQueryName();
        if (LayoutINIFN.isEmpty() || !fitsSection(section)) {
            DebugTrace(QStringLiteral("RestoreDefaults1Click: no layout kept for ") + section);
            return;
        }
        TIniFile ini(LayoutINIFN);
        ini.EraseSection(section);
        showInDefinitionOrder(*Grid1, KADTable->FieldDefs());
        TLayoutOptions options(ini, section, *Grid1);
        options.Write(kTranslateMode, iTranslateMode);
        options.Write(Grid1->objectName() + kRowHeight, 22);

        // The section was just erased: the options take their defaults, the width mode the one
        // the settings INI gives the master grid at start-up. The load then applies its own.
        TDBGridSettings settings = Grid1->Settings();
        settings.AutoWidth = TIniFile(SettingsINI).ReadInteger(QStringLiteral("Setup"), kAutoWidth, 3);
        restoreDisplay(settings);
        settings.CellHints = false;
        Grid1->SetSettings(settings);
        MyLoadLayout(Grid1, section);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT RestoreDefaults1Click: ") + ExceptionMessage());
    }
}

void TBrindle::RestoreGrid2DefaultsClick() {
    try {
        for (int i = 0; i < KADTable2->FieldCount(); ++i)
            KADTable2->Fields(i).SetVisible(true);
        TDBGridSettings settings = Grid2->Settings();
        settings.AutoSize = false;
        restoreDisplay(settings);
        Grid2->SetSettings(settings);
        showInDefinitionOrder(*Grid2, KADTable2->FieldDefs());
        if (const QString section = KADTable2->TableOrQueryName(); !section.isEmpty())
            MySaveLayout(Grid2, section);
    } catch (...) {
        DebugTrace(QStringLiteral("EXCEPT RestoreGrid2DefaultsClick: ") + ExceptionMessage());
    }
}
