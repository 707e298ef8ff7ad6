#include "platform/jet/engine/isam/ExcelSheet.h"

#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/isam/TextFolder.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace dao;

namespace plat::jet {
namespace {

// The kinds of value, as the cell variant orders them.
enum TKind { kNone, kNumber, kDate, kBoolean, kText };

// Where each engine version keeps its Excel options; the first key present counts.
const char* const ExcelOptionKeys[] = {
    "\\SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Excel",
    "\\SOFTWARE\\Microsoft\\Office\\12.0\\Access Connectivity Engine\\Engines\\Excel",
    "\\SOFTWARE\\Microsoft\\Jet\\3.5\\Engines\\Excel",
};

QString dateText(TDateTime date) {
    const QString text = jetsql::DateToStorage(date);
    return text.endsWith(QLatin1String(" 00:00:00")) ? text.left(10) : text;
}

// A value as text, as the sheet shows it without a format.
QString textOf(const TCell& cell) {
    switch (cell.index()) {
        case kNumber: {
            const double v = std::get<double>(cell);
            return v == std::floor(v) && std::abs(v) < 1e15 ? QString::number(static_cast<qint64>(v))
                                                             : QString::number(v, 'g', 15);
        }
        case kDate:
            return dateText(std::get<TDateTime>(cell));
        case kBoolean:
            return std::get<bool>(cell) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case kText:
            return std::get<QString>(cell);
        default:
            return {};
    }
}

// The values of one column counted by kind, over the rows types are guessed from.
struct TColumnGuess {
    int Counts[kText + 1] = {};
    qsizetype Longest = 0;  // the longest text

    void Count(const TCell& cell) {
        ++Counts[cell.index()];
        if (const auto* text = std::get_if<QString>(&cell))
            Longest = std::max(Longest, text->size());
    }

    TKind Kind(bool mixedAsText) const {
        TKind kind = kNone;
        int kinds = 0;
        for (int k = kNumber; k <= kText; ++k) {
            if (!Counts[k])
                continue;
            ++kinds;
            if (kind == kNone || Counts[k] > Counts[kind])
                kind = TKind(k);
        }
        return kind == kNone || (kinds > 1 && mixedAsText) ? kText : kind;
    }
};

class TSheetTable final : public TExternalTable {
public:
    TSheetTable(const TSheet& sheet, const TGuessOptions& options) : cells_(sheet.Cells) {
        if (cells_.isEmpty()) {
            // An empty sheet is a table of one field and no rows.
            columns_ = {textField(QStringLiteral("F1"), 0)};
            return;
        }
        row_ = cells_.first().Row;
        lastRow_ = cells_.last().Row;
        const auto [low, high] = std::minmax_element(cells_.cbegin(), cells_.cend(), [](const auto& a, const auto& b) {
            return a.Column < b.Column;
        });
        firstColumn_ = low->Column;
        const int count = std::min(high->Column - firstColumn_ + 1, MaxSheetColumns);

        QStringList names;
        if (sheet.Header) {
            names = headerNames(count);
            ++row_;
        } else {
            for (int i = 0; i < count; ++i)
                names << QStringLiteral("F%1").arg(i + 1);
        }

        QList<TColumnGuess> guesses(count);
        for (qsizetype i = next_; i < cells_.size(); ++i) {
            const TPlacedCell& cell = cells_[i];
            if (options.GuessRows > 0 && cell.Row - row_ >= options.GuessRows)
                break;
            if (const int c = cell.Column - firstColumn_; c < count)
                guesses[c].Count(cell.Value);
        }
        for (int c = 0; c < count; ++c) {
            const TKind kind = guesses[c].Kind(options.MixedAsText);
            kinds_ << kind;
            if (kind == kText) {
                columns_ << textField(names[c], guesses[c].Longest);
                continue;
            }
            TFieldDesc field;
            field.Name = names[c];
            field.Type = kind == kNumber ? dbDouble : kind == kDate ? dbDate : dbBoolean;
            field.Size = FixedSize(field.Type);
            columns_ << field;
        }
    }

    QList<TFieldDesc> Columns() const override { return columns_; }

    bool Next(TRow& row) override {
        if (row_ > lastRow_)
            return false;
        row = TRow(columns_.size());
        for (; next_ < cells_.size() && cells_[next_].Row == row_; ++next_)
            if (const int c = cells_[next_].Column - firstColumn_; c < columns_.size())
                row[c] = stored(cells_[next_].Value, c);
        ++row_;
        return true;
    }

private:
    static TFieldDesc textField(const QString& name, qsizetype longest) {
        TFieldDesc field;
        field.Name = name;
        field.Type = longest > 255 ? dbMemo : dbText;
        field.Size = field.Type == dbText ? 255 : 0;
        field.AllowZeroLength = true;
        return field;
    }

    // The field names of the first row (which next_ then passes).
    QStringList headerNames(int count) {
        QStringList texts(count);
        for (; next_ < cells_.size() && cells_[next_].Row == row_; ++next_)
            if (const int c = cells_[next_].Column - firstColumn_; c < count)
                texts[c] = SourceName(textOf(cells_[next_].Value));
        QStringList names;
        QSet<QString> taken;
        for (int c = 0; c < count; ++c) {
            QString name = texts[c];
            if (name.isEmpty() || taken.contains(name.toUpper())) {
                const QString base = QStringLiteral("F%1").arg(c + 1);
                name = base;
                for (int k = 2; taken.contains(name.toUpper()); ++k)
                    name = QStringLiteral("%1_%2").arg(base).arg(k);
            }
            taken.insert(name.toUpper());
            names << name;
        }
        return names;
    }

    // A cell's value for its column: Null when it is of another kind, except in Text columns.
    TStored stored(const TCell& cell, int column) const {
        const TKind kind = kinds_[column];
        if (kind == kText) {
            QString text = textOf(cell);
            if (columns_[column].Type == dbText)
                text.truncate(255);
            return text;
        }
        if (cell.index() != static_cast<size_t>(kind))
            return {};
        switch (kind) {
            case kNumber:
                return std::get<double>(cell);
            case kDate:
                return jetsql::DateToStorage(std::get<TDateTime>(cell));
            default:
                return int64_t(std::get<bool>(cell) ? -1 : 0);
        }
    }

    const QList<TPlacedCell> cells_;  // by row, then column
    QList<TFieldDesc> columns_;
    QList<TKind> kinds_;
    int firstColumn_ = 0;
    int row_ = 0, lastRow_ = -1;  // the next row to give and the last one
    qsizetype next_ = 0;          // the first cell of row_
};

// The tables of a file, read when the source opens and read again when a table is opened after
// the file changed on disk.
class TSheetSource final : public TExternalSource {
public:
    TSheetSource(TEngineContext& context, QString file, std::function<QList<TSheet>()> read,
                 const TGuessOptions& options)
        : context_(context), file_(std::move(file)), read_(std::move(read)), options_(options), stamp_({file_}) {
        sheets_ = readSheets();
    }

    QStringList TableNames() override {
        QStringList names;
        for (const TSheet& sheet : sheets_)
            names << sheet.Name;
        return names;
    }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        if (!stamp_.Changed().isEmpty()) {
            stamp_.Renew();
            try {
                sheets_ = readSheets();
            } catch (...) {
                stamp_.Forget();  // tried again next time
                throw;
            }
        }
        for (const TSheet& sheet : sheets_)
            if (sheet.Name.compare(name, Qt::CaseInsensitive) == 0)
                return std::make_unique<TSheetTable>(sheet, options_);
        RaiseObjectNotFound(context_, name);
    }

    QStringList Files(const QString&) override { return {file_}; }

private:
    // Raises as OpenSheets does.
    QList<TSheet> readSheets() {
        const QFileInfo info(file_);
        if (!info.isFile())
            context_.Raise(errFileNotFound, QStringLiteral("Could not find file '%1'.").arg(file_));
        if (!info.isReadable())
            RaiseCannotOpen(context_, file_);
        QList<TSheet> sheets;
        QString failure;
        try {
            sheets = read_();
        } catch (const EUnreadableSource& e) {
            failure = e.Message();
        } catch (const std::bad_alloc&) {
            failure = QStringLiteral("it is too large to read");
        }
        if (!failure.isEmpty())
            RaiseBadFormat(context_, file_, failure);
        QSet<QString> taken;
        for (TSheet& sheet : sheets) {
            const QString base = sheet.Name;
            for (int k = 2; taken.contains(sheet.Name.toUpper()); ++k)
                sheet.Name = QStringLiteral("%1_%2").arg(base).arg(k);
            taken.insert(sheet.Name.toUpper());
            std::stable_sort(sheet.Cells.begin(), sheet.Cells.end(), [](const TPlacedCell& a, const TPlacedCell& b) {
                return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
            });
        }
        return sheets;
    }

    TEngineContext& context_;
    const QString file_;
    const std::function<QList<TSheet>()> read_;
    const TGuessOptions options_;
    TFileStamp stamp_;  // the file when the sheets were read
    QList<TSheet> sheets_;
};

}  // namespace

void TSheet::Add(int row, int column, TCell value) {
    if (value.index() == kNone || (value.index() == kText && std::get<QString>(value).isEmpty()))
        return;
    if (const auto* date = std::get_if<TDateTime>(&value)) {
        try {
            jetsql::DateToStorage(*date);
        } catch (const EConvertError&) {
            value = date->Value;  // no day of the calendar: the number it is
        }
    }
    Cells << TPlacedCell{row, column, std::move(value)};
}

TGuessOptions ExcelGuessOptions() {
    TGuessOptions options;
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        for (const char* key : ExcelOptionKeys) {
            if (!reg.OpenKeyReadOnly(key))
                continue;
            if (reg.ValueExists("ImportMixedTypes"))
                options.MixedAsText =
                    reg.ReadString("ImportMixedTypes").trimmed().compare("Majority Type", Qt::CaseInsensitive) != 0;
            if (reg.ValueExists("TypeGuessRows"))
                options.GuessRows = std::max(0, reg.GetDataType("TypeGuessRows") == TRegDataType::rdInteger
                                                    ? reg.ReadInteger("TypeGuessRows")
                                                    : reg.ReadString("TypeGuessRows").trimmed().toInt());
            break;
        }
    } catch (const ERegistryException&) {
        return {};  // unreadable options count as none
    }
    return options;
}

TDateTime DateOfSerial(double serial, bool from1904) {
    if (from1904)
        return TDateTime(serial + 1462);
    return TDateTime(serial >= 1 && serial < 60 ? serial + 1 : serial);
}

QString SourceName(const QString& text) {
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        if (c == '.')
            name += '#';
        else if (c == '!' || c == '`' || c == '[' || c == ']')
            name += '_';
        else if (c.category() == QChar::Other_Control)
            name += ' ';
        else
            name += c;
    }
    return name.trimmed().left(64);
}

std::unique_ptr<TExternalSource> OpenSheets(TEngineContext& context, const QString& file,
                                            const std::function<QList<TSheet>()>& read,
                                            const TGuessOptions& options) {
    return std::make_unique<TSheetSource>(context, file, read, options);
}

}  // namespace plat::jet
