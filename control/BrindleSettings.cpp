// The settings INI: section [Setup] holds the options, the linked database and table and the
// looks of both grids. Booleans are kept as "1" and "0".
#include "control/BrindleImpl1.h"
#include "control/HelperU.h"

#include "platform/files/Files.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/widgets/DBGrid.h"

#include <QComboBox>
#include <variant>

using namespace plat;

namespace {

const QString kSetup = QStringLiteral("Setup");

// A [Setup] key kept in a field of the control. Its default when the key is missing: the text
// given, another field's value, or (neither given) the field's value before reading.
struct TSetupKey {
    const char* Key;
    std::variant<QString TBrindle::*, int TBrindle::*, bool TBrindle::*> Field;
    const char* Default = nullptr;
    QString TBrindle::* DefaultFrom = nullptr;
};

// In reading order. iMode, DefaultDB, DefaultTable and the grid keys follow rules of their own.
const std::vector<TSetupKey>& SetupKeys() {
    using B = TBrindle;
    static const std::vector<TSetupKey> keys{
        {"LastDBPath", &B::LastDBPath, nullptr, &B::InstallFolder},
        {"LastSQLCon", &B::LastSQLCon},
        {"LastDSN", &B::LastDSN},
        {"LastOUT", &B::LastOUT},
        {"LastSP", &B::LastSP},
        {"SettingsPath", &B::SettingsPath, nullptr, &B::WorkFolder},
        {"iLastFilterIndex", &B::iLastFilterIndex, "0"},
        {"iBatchType", &B::iBatchType, "0"},
        {"bOpenReadOnly", &B::bOpenReadOnly, "0"},
        {"bUpdateFirstOnly", &B::bUpdateFirstOnly, "1"},
        {"bSumNum", &B::bSumNum, "0"},
        {"bUpdateNotes", &B::bUpdateNotes, "0"},
        {"bImportNotes", &B::bImportNotes, "0"},
        {"bImportHistory", &B::bImportHistory, "0"},
        {"bImportSup", &B::bImportSup, "0"},
        {"bImportActivities", &B::bImportActivities, "0"},
        {"bImportOpportunities", &B::bImportOpportunities, "0"},
        {"bMapGroup", &B::bMapGroup, "0"},
        {"bNewGroup", &B::bNewGroup, "0"},
        {"bAutoUpdate", &B::bAutoUpdate, "0"},
        {"bAutoAppend", &B::bAutoAppend, "1"},
        {"bAlwaysBlank", &B::bAlwaysBlank, "0"},
        {"bImportOnly", &B::bImportOnly, "0"},
        {"CurrentView", &B::CurrentView, "0"},
        {"bAddCompanyRec", &B::bAddCompanyRec, "0"},
        {"bSelectedUpdate", &B::bSelectedUpdate, "0"},
        {"bAllAccess", &B::bAllAccess, "1"},
        {"bSingleUpdate", &B::bSingleUpdate, "1"},
        {"bSingleAccessUpdate", &B::bSingleAccessUpdate, "1"},
        {"bReadOnlyTable", &B::bReadOnlyTable, "0"},
        {"bWarnBackup", &B::bWarnBackup, "1"},
        {"bDataExchangeChk", &B::bDataExchangeChk},
        {"ACTMaster", &B::ACTMaster, "1"},
        {"bUpdateACTMaster", &B::bUpdateACTMaster, "1"},
        {"bIncContacts", &B::bIncContacts, "1"},
        {"bIncNotes", &B::bIncNotes, "0"},
        {"bIncHistory", &B::bIncHistory, "0"},
        {"bIncActivity", &B::bIncActivity, "0"},
        {"bIncSales", &B::bIncSales, "0"},
        {"bIncCompany", &B::bIncCompany, "0"},
        {"bTranslateID", &B::bTranslateID, "0"},
        {"nPhoneFormat", &B::nPhoneFormat, "0"},
        {"bLockDB", &B::bLockDB, "1"},
        {"iTabPos", &B::iTabPos, "10"},
        {"bExclusiveChk", &B::bExclusiveChk, "0"},
        {"sExclusiveKey", &B::sExclusiveKey, ""},
        {"sProfileTableName", &B::sProfileTableName, nullptr, &B::DefaultTable},
        {"DefaultDatabaseType", &B::DefaultDatabaseType, "Access"},
        {"DefaultTableType", &B::DefaultTableType, ""},
        {"DefaultDAOVersion", &B::DefaultDAOVersion, ""},
        {"iTranslateMode", &B::iTranslateMode, "0"},
        {"iLastFormat", &B::iLastFormat, "0"},
        {"sGroupField", &B::sGroupField, ""},
        {"sLastCountryCode", &B::sLastCountryCode, "1"},
        {"DataSrcIndex", &B::DataSrcIndex, "0"},
    };
    return keys;
}

// A grid option kept as a [Setup] key: the master grid's under the name, the detail grid's
// with "2" added ("_2" after a name ending in a digit). Its default when missing: the value
// given, or (none given) the grid's value before reading. Display options are only read.
struct TGridKey {
    const char* Key;
    std::variant<bool TDBGridSettings::*, int TDBGridSettings::*> Field;
    std::optional<int> Default = std::nullopt;
    bool Written = true;
};

const std::vector<TGridKey>& GridKeys() {
    using S = TDBGridSettings;
    static const std::vector<TGridKey> keys{
        {"GridAutoSize", &S::AutoSize, 0},
        {"GridAutoWidth", &S::AutoWidth, 3},
        {"DisplayImages", &S::DisplayImages, std::nullopt, false},
        {"DisplayMemo", &S::DisplayMemo, std::nullopt, false},
        {"DisplayBoolean", &S::DisplayBoolean, std::nullopt, false},
        {"DisplayDateTime", &S::DisplayDateTime, std::nullopt, false},
        {"FullSizeMemo", &S::FullSizeMemo, std::nullopt, false},
        {"UseRowColors", &S::UseRowColors, std::nullopt, false},
        {"MultiLineTitles", &S::MultiLineTitles, std::nullopt, false},
        {"MultiLineRows", &S::MultiLineRows, std::nullopt, false},
        {"EnterAsTab", &S::EnterAsTab, 0},
        {"CellHints", &S::CellHints, 0},
        {"FixedColor", &S::FixedColor},
        {"EditColor", &S::EditColor},
        {"HighlightColor", &S::HighlightColor},
        {"HighlightFontColor", &S::HighlightFontColor},
        {"RowColor1", &S::RowColor1},
        {"RowColor2", &S::RowColor2},
        {"Background", &S::Background},
    };
    return keys;
}

QString GridKeyName(const TGridKey& key, bool detail) {
    const QString name = QLatin1String(key.Key);
    if (!detail)
        return name;
    return name + (name.back().isDigit() ? QStringLiteral("_2") : QStringLiteral("2"));
}

void ReadGrid(const TIniFile& ini, TDBGrid& grid, bool detail) {
    TDBGridSettings settings = grid.Settings();
    for (const TGridKey& key : GridKeys()) {
        // The detail grid's automatic width keeps what it had when the file does not say.
        const bool keepCurrent = !key.Default || (detail && qstrcmp(key.Key, "GridAutoWidth") == 0);
        std::visit(
            [&](auto member) {
                auto& value = settings.*member;
                const int def = keepCurrent ? static_cast<int>(value) : *key.Default;
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, bool>)
                    value = ini.ReadBool(kSetup, GridKeyName(key, detail), def != 0);
                else
                    value = ini.ReadInteger(kSetup, GridKeyName(key, detail), def);
            },
            key.Field);
    }
    grid.SetSettings(settings);
}

void WriteGrid(TIniFile& ini, const TDBGrid& grid, bool detail) {
    const TDBGridSettings& settings = grid.Settings();
    for (const TGridKey& key : GridKeys()) {
        if (!key.Written)
            continue;
        std::visit(
            [&](auto member) {
                const auto value = settings.*member;
                if constexpr (std::is_same_v<std::remove_const_t<decltype(value)>, bool>)
                    ini.WriteBool(kSetup, GridKeyName(key, detail), value);
                else
                    ini.WriteInteger(kSetup, GridKeyName(key, detail), value);
            },
            key.Field);
    }
}

}  // namespace

QString TBrindle::GetSettingsKey(const db::TKADaoTable& table) const {
    const QString name = table.TableOrQueryName();
    if (name.isEmpty())
        return QString();
    QString key;
    FilterNameChars(name, key);
    return key + ACTTableName;
}

void TBrindle::ReadINI(bool reset) {
    const TIniFile ini(SettingsINI);
    // Read first: the profile table's name defaults to the default table.
    if (!KADDatabase->Connected() || reset) {
        DefaultDB = ini.ReadString(kSetup, QStringLiteral("DefaultDB"), QString());
        DefaultTable = ini.ReadString(kSetup, QStringLiteral("DefaultTable"), QString());
    } else {
        DefaultDB = KADDatabase->Database();
        DefaultTable = KADTable->TableOrQueryName();
    }
    for (const TSetupKey& key : SetupKeys()) {
        const QString name = QLatin1String(key.Key);
        std::visit(
            [&](auto member) {
                auto& field = this->*member;
                using T = std::remove_reference_t<decltype(field)>;
                if constexpr (std::is_same_v<T, QString>)
                    field = ini.ReadString(kSetup, name,
                                           key.DefaultFrom ? this->*key.DefaultFrom
                                           : key.Default   ? QString::fromLatin1(key.Default)
                                                           : field);
                else if constexpr (std::is_same_v<T, int>)
                    field = ini.ReadInteger(kSetup, name, key.Default ? QByteArray(key.Default).toInt() : field);
                else
                    field = ini.ReadBool(kSetup, name, key.Default ? key.Default[0] == '1' : field);
            },
            key.Field);
    }
    // The backup warning is asked for once per run; the exchange direction starts from ACT!.
    bWarnBackup = false;
    ACTMaster = true;
    // The control starts in ACT!-master mode; a stored table-master mode is switched to later.
    const int storedMode = ini.ReadInteger(kSetup, QStringLiteral("iMode"), 0);
    ModeChangePending = iMode != storedMode;
    iMode = 0;
    if (!KADDatabase->Connected())
        KADDatabase->SetDatabaseType(DefaultDatabaseType);
    ReadGrid(ini, *Grid1, false);
    ReadGrid(ini, *Grid2, true);
}

void TBrindle::WriteINI() {
    if (SettingsINI.isEmpty()) {
        DebugTrace(QStringLiteral("WriteINI: no settings file"));
        return;
    }
    TIniFile ini(SettingsINI);
    ini.WriteInteger(kSetup, QStringLiteral("Handle"), static_cast<int>(Handle()));
    for (const TSetupKey& key : SetupKeys()) {
        const QString name = QLatin1String(key.Key);
        std::visit(
            [&](auto member) {
                const auto& field = this->*member;
                using T = std::remove_cvref_t<decltype(field)>;
                if constexpr (std::is_same_v<T, QString>)
                    ini.WriteString(kSetup, name, field);
                else if constexpr (std::is_same_v<T, int>)
                    ini.WriteInteger(kSetup, name, field);
                else
                    ini.WriteBool(kSetup, name, field);
            },
            key.Field);
    }
    ini.WriteInteger(kSetup, QStringLiteral("iMode"), iMode);
    ini.WriteInteger(kSetup, QStringLiteral("dbIndex"), dbIndex);

    // Not connected (yet): the database the settings name stays named; unlinking a database
    // empties DefaultDB itself.
    QString path = KADDatabase->Database();
    if (path.isEmpty())
        path = DefaultDB;
    if (DefaultDatabaseType.contains(QLatin1String("Excel")) && FileExists(WatchedSourceFile))
        path = WatchedSourceFile;
    if (DefaultDatabaseType != QLatin1String("Access") || path.isEmpty() || FileExists(path) ||
        DefaultTableType == QLatin1String("1"))
        ini.WriteString(kSetup, QStringLiteral("DefaultDB"), path);
    // else the database file is out of reach just now (a drive not mounted): the stored one stays

    if (!TableList->currentText().isEmpty())
        DefaultTable = TableList->currentText();
    ini.WriteString(kSetup, QStringLiteral("DefaultTable"), DefaultTable);
    const QString key = GetSettingsKey(*KADTable);
    if (!key.isEmpty() && !DetailList->currentText().isEmpty())
        ini.WriteString(key, QStringLiteral("Detail"), DetailList->currentText());

    WriteGrid(ini, *Grid1, false);
    WriteGrid(ini, *Grid2, true);
    ini.WriteInteger(kSetup, QStringLiteral("Grid1DefaultRowHeight"), Grid1->DefaultRowHeight());
    ini.WriteInteger(kSetup, QStringLiteral("Grid2DefaultRowHeight"), Grid2->DefaultRowHeight());
}
