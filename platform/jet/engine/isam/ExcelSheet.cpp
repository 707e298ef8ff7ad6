/*
 * Turns the cells a file reader collected into engine tables whose field types are guessed from
 * the values. OpenSheets wraps a read callback in TSheetSource. That source reads the sheets,
 * makes their names unique, sorts each sheet's cells by row and then column, and indexes the names
 * in upper case. It reads the file again when a table is opened after the file's stamp changed.
 * Each opened table is a TSheetTable, which first guesses column kinds with TColumnGuess and then
 * walks the sorted cells row by row. The free functions serve readers: they keep and adjust cells,
 * normalise A1 ranges, classify numbers by format and enforce size limits.
 */
#include "platform/jet/engine/isam/ExcelSheet.h"

#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/isam/TextFolder.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace dao;

namespace plat::jet {
namespace {

constexpr double SecondsPerDay = 86400;

// The kinds of value, as the cell variant orders them.
enum TKind { kNone, kNumber, kDate, kBoolean, kText, kCurrency };

QString dateText(TDateTime date) {
    const QString text = jetsql::DateToStorage(date);
    // A date at midnight keeps only the first 10 characters of its storage text; any other time
    // keeps the whole text.
    return text.endsWith(QLatin1String(" 00:00:00")) ? text.left(10) : text;
}

// A number of a cell, whether a plain number or a currency amount.
std::optional<double> numberOf(const TCell& cell) {
    if (const auto* number = std::get_if<double>(&cell))
        return *number;
    if (const auto* amount = std::get_if<TCurrency>(&cell))
        return amount->Amount;
    return std::nullopt;
}

// A value as text, as the sheet shows it without a format.
QString textOf(const TCell& cell) {
    switch (cell.index()) {
        case kNumber:
        case kCurrency: {
            const double v = *numberOf(cell);
            // Whole numbers below 1e15 print without a decimal point, so 42.0 gives "42". Other
            // numbers use 15 significant digits, so 1e20 gives "1e+20".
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
    // One slot per variant alternative, indexed by cell.index(), kNone included.
    int Counts[kCurrency + 1] = {};
    qsizetype Longest = 0;  // the longest text

    void Count(const TCell& cell) {
        // Cells kept by TSheet::Add never hold kNone or an empty text, so only real values are
        // counted.
        ++Counts[cell.index()];
        if (const auto* text = std::get_if<QString>(&cell))
            Longest = std::max(Longest, text->size());
    }

    TKind Kind(bool mixedAsText) const {
        // The fold below works on a copy, so the const guess leaves the stored counts unchanged.
        int counts[kCurrency + 1];
        std::copy(std::begin(Counts), std::end(Counts), counts);
        // Amounts among other numbers are numbers.
        if (counts[kNumber] && counts[kCurrency]) {
            counts[kNumber] += counts[kCurrency];
            counts[kCurrency] = 0;
        }
        TKind kind = kNone;
        int kinds = 0;
        for (int k = kNumber; k <= kCurrency; ++k) {
            if (!counts[k])
                continue;
            ++kinds;
            // A tie keeps the kind that comes earlier in the enum: 3 numbers and 3 dates give
            // kNumber. With mixedAsText false, 5 numbers and 2 texts give kNumber; with it true,
            // any two kinds give kText. A column with no counted values also becomes kText.
            if (kind == kNone || counts[k] > counts[kind])
                kind = TKind(k);
        }
        return kind == kNone || (kinds > 1 && mixedAsText) ? kText : kind;
    }
};

// The table of a block of a sheet.
TSheet rangeOf(const TSheet& sheet, const QString& name, const TBlock& given) {
    // The given block is normalised first, so reversed or out-of-sheet corners still select cells.
    // Matching cells are copied in their existing order, and the sheet's Header flag carries over.
    const TBlock block = OrderedBlock(given);
    TSheet range;
    range.Name = name;
    range.Header = sheet.Header;
    range.Block = block;
    for (const TPlacedCell& cell : sheet.Cells)
        if (cell.Row >= block.Top && cell.Row <= block.Bottom && cell.Column >= block.Left &&
            cell.Column <= block.Right)
            range.Cells << cell;
    return range;
}

class TSheetTable final : public TExternalTable {
public:
    TSheetTable(const TSheet& sheet, const TGuessOptions& options) : cells_(sheet.Cells) {
        int count = 0;
        // With a block, the table starts at the block's top row and left column whether or not
        // they hold values.
        if (const std::optional<TBlock>& block = sheet.Block) {
            row_ = block->Top;
            // Without cells, both cases give no rows: with a header, row_ passes lastRow_ once the
            // header row is skipped below, and without one, lastRow_ is already row_ - 1.
            lastRow_ = cells_.isEmpty() ? row_ - (sheet.Header ? 0 : 1) : cells_.last().Row;
            firstColumn_ = block->Left;
            count = std::min(block->Right - block->Left + 1, MaxSheetColumns);
        } else if (cells_.isEmpty()) {
            // An empty sheet is a table of one field and no rows.
            columns_ = {textField(QStringLiteral("F1"), 0)};
            return;
        } else {
            // Sorted cells make the first and last cells hold the first and last rows. Columns
            // need a scan, since the sort is by row first.
            row_ = cells_.first().Row;
            lastRow_ = cells_.last().Row;
            const auto [low, high] = std::minmax_element(
                cells_.cbegin(), cells_.cend(), [](const auto& a, const auto& b) { return a.Column < b.Column; });
            firstColumn_ = low->Column;
            // Example: cells in columns 2 and 300 give firstColumn_ 2 and count min(299, 255) =
            // 255. Cells further right are dropped later by the c < count checks.
            count = std::min(high->Column - firstColumn_ + 1, MaxSheetColumns);
        }

        QStringList names;
        if (sheet.Header) {
            names = headerNames(count);
            // headerNames has moved next_ past the header row's cells, so the guess loop and Next
            // both start at the first data row.
            ++row_;
        } else {
            for (int i = 0; i < count; ++i)
                names << QStringLiteral("F%1").arg(i + 1);
        }

        QList<TColumnGuess> guesses(count);
        for (qsizetype i = next_; i < cells_.size(); ++i) {
            const TPlacedCell& cell = cells_[i];
            // GuessRows counts rows from the first data row. With GuessRows 8 and row_ 1, rows 1
            // to 8 are counted and the first cell of row 9 stops the scan. Stopping with break is
            // correct only because the cells are sorted by row.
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
            // Each non-text kind maps to one field type, so only kBoolean reaches the last branch.
            field.Type = kind == kNumber ? dbDouble : kind == kCurrency ? dbCurrency : kind == kDate ? dbDate : dbBoolean;
            field.Size = FixedSize(field.Type);
            columns_ << field;
        }
    }

    QList<TFieldDesc> Columns() const override { return columns_; }

    // Each call gives one row even when that row has no cells, so blank rows inside the table
    // become rows of Nulls.
    bool Next(TRow& row) override {
        if (row_ > lastRow_)
            return false;
        row = TRow(columns_.size());
        // Cells are taken while they sit on row_, which relies on the row-then-column sort; cells
        // beyond the last field are passed over.
        for (; next_ < cells_.size() && cells_[next_].Row == row_; ++next_)
            if (const int c = cells_[next_].Column - firstColumn_; c < columns_.size())
                row[c] = stored(cells_[next_], c);
        ++row_;
        return true;
    }

private:
    static TFieldDesc textField(const QString& name, qsizetype longest) {
        TFieldDesc field;
        field.Name = name;
        // A text longer than 255 characters among the guessed rows makes the column Memo, with
        // size 0. Otherwise the column is Text of size 255, and stored() cuts values to that
        // length.
        field.Type = longest > 255 ? dbMemo : dbText;
        field.Size = field.Type == dbText ? 255 : 0;
        field.AllowZeroLength = true;
        return field;
    }

    // The field names of the first row (which next_ then passes).
    QStringList headerNames(int count) {
        // Indexed by column offset; a column without a header cell keeps an empty text and later
        // gets an F name.
        QStringList texts(count);
        for (; next_ < cells_.size() && cells_[next_].Row == row_; ++next_)
            if (const int c = cells_[next_].Column - firstColumn_; c < count)
                texts[c] = SourceName(cells_[next_].Text.isEmpty() ? textOf(cells_[next_].Value) : cells_[next_].Text);
        QStringList names;
        QSet<QString> taken;
        for (int c = 0; c < count; ++c) {
            QString name = texts[c];
            // Names are compared in upper case, so "Name" and "NAME" clash. A blank or clashing
            // name becomes F<n> for its column, and F<n>_2, F<n>_3 and so on while that is taken
            // too. Example: headers "A", "A", "F2" give A, F2 and F3.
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
    TStored stored(const TPlacedCell& placed, int column) const {
        const TCell& cell = placed.Value;
        const TKind kind = kinds_[column];
        if (kind == kText) {
            // The text the file showed is preferred, so "007" stays "007"; otherwise textOf
            // formats the value.
            QString text = placed.Text.isEmpty() ? textOf(cell) : placed.Text;
            if (columns_[column].Type == dbText)
                text.truncate(255);
            return text;
        }
        // Numbers of either kind fit a column of numbers or amounts.
        if (kind == kNumber || kind == kCurrency) {
            const std::optional<double> number = numberOf(cell);
            // A currency amount in a Number column, or a plain number in a Currency column, keeps
            // its value; dates, truth values and texts there are Null.
            return number ? TStored(*number) : TStored();
        }
        // Relies on TKind matching the variant's alternative order.
        if (cell.index() != static_cast<size_t>(kind))
            return {};
        switch (kind) {
            case kDate:
                return jetsql::DateToStorage(std::get<TDateTime>(cell));
            default:
                // Only kBoolean reaches here: true is stored as -1 and false as 0.
                return int64_t(std::get<bool>(cell) ? -1 : 0);
        }
    }

    const QList<TPlacedCell> cells_;  // by row, then column
    QList<TFieldDesc> columns_;
    QList<TKind> kinds_;
    int firstColumn_ = 0;
    // With the defaults, row_ 0 is already past lastRow_ -1, so the empty-sheet table gives no
    // rows.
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
        // Reading here makes a missing or unreadable file raise when the source is opened, not
        // when a table is first asked for.
        sheets_ = readSheets();
        indexNames();
    }

    QStringList TableNames() override {
        QStringList names;
        for (const TSheet& sheet : sheets_)
            names << sheet.Name;
        return names;
    }

    std::unique_ptr<TExternalTable> OpenTable(const QString& name) override {
        if (!stamp_.Changed().isEmpty()) {
            // The stamp is renewed before reading. If reading throws, sheets_ still holds the
            // earlier sheets.
            stamp_.Renew();
            try {
                sheets_ = readSheets();
                indexNames();
            } catch (...) {
                stamp_.Forget();  // tried again next time
                throw;
            }
        }
        // A listed name is looked up before any range syntax is tried, so a table whose name
        // merely looks like a range is still found by that name.
        if (const auto found = byName_.constFind(name.toUpper()); found != byName_.cend())
            return std::make_unique<TSheetTable>(sheets_[*found], options_);
        if (const std::optional<std::pair<qsizetype, TBlock>> range = rangeNamed(name))
            return std::make_unique<TSheetTable>(rangeOf(sheets_[range->first], name, range->second), options_);
        RaiseObjectNotFound(context_, name);
    }

    bool HasUnlistedTables() const override { return hasWorksheets_; }

    std::optional<QString> UnlistedTable(const QString& name) const override {
        // Only a name that is not listed and parses as a range of a worksheet counts as an
        // unlisted table.
        if (byName_.contains(name.toUpper()) || !rangeNamed(name))
            return std::nullopt;
        return name;
    }

    QStringList Files(const QString&) override { return {file_}; }

private:
    // A worksheet's table "<sheet>$", of which "<sheet>$<range>" names ranges.
    static bool isWorksheet(const TSheet& sheet) { return !sheet.Block && sheet.Name.endsWith('$'); }

    // The worksheet (its index) and block of a name "<sheet>$<range>"; nullopt for other names.
    std::optional<std::pair<qsizetype, TBlock>> rangeNamed(const QString& name) const {
        for (qsizetype i = 0; i < sheets_.size(); ++i) {
            const TSheet& sheet = sheets_[i];
            // Only worksheet tables take ranges after their name, matched without regard to case.
            // The rest of the name must parse: "Report$A1:D5" against "Report$" parses "A1:D5".
            // The first sheet that matches wins.
            if (!isWorksheet(sheet) || !name.startsWith(sheet.Name, Qt::CaseInsensitive))
                continue;
            if (const std::optional<TBlock> block = ParseRange(QStringView(name).mid(sheet.Name.size())))
                return std::pair(i, *block);
        }
        return std::nullopt;
    }

    // Tables are found by name in a time that does not grow with their count.
    void indexNames() {
        byName_.clear();
        for (qsizetype i = 0; i < sheets_.size(); ++i)
            byName_.insert(sheets_[i].Name.toUpper(), i);
        // Tells the engine, through HasUnlistedTables, that names beyond the listed ones may open.
        hasWorksheets_ = std::any_of(sheets_.cbegin(), sheets_.cend(), [](const TSheet& sheet) { return isWorksheet(sheet); });
    }

    // Raises as OpenSheets does.
    QList<TSheet> readSheets() {
        const QFileInfo info(file_);
        // The file is checked before read_ runs, so a missing or unreadable file raises its own
        // error rather than a format error.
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
            // Duplicates, compared in upper case, get _2, _3 and so on: two sheets "Data$" become
            // "Data$" and "Data$_2".
            for (int k = 2; taken.contains(sheet.Name.toUpper()); ++k)
                sheet.Name = QStringLiteral("%1_%2").arg(base).arg(k);
            taken.insert(sheet.Name.toUpper());
            // TSheetTable depends on this row-then-column order. The sort is stable, so cells at
            // the same position keep the reader's order.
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
    QHash<QString, qsizetype> byName_;  // the index in sheets_ of each upper-case name
    bool hasWorksheets_ = false;        // whose ranges are tables by name
};

}  // namespace

void TSheet::Add(int row, int column, TCell value, const QString& text) {
    // Empty cells and empty texts are not kept, so they count toward no column's kind and add no
    // rows of their own.
    if (value.index() == kNone || (value.index() == kText && std::get<QString>(value).isEmpty()))
        return;
    if (auto* date = std::get_if<TDateTime>(&value)) {
        // A time in the last half second of a day keeps its day: rounded to the second, it
        // would move to the next one.
        if (const double day = std::floor(date->Value);
            date->Value >= 0 && (date->Value - day) * SecondsPerDay >= SecondsPerDay - 0.501)
            date->Value = day + (SecondsPerDay - 1) / SecondsPerDay;
        try {
            jetsql::DateToStorage(*date);
        } catch (const EConvertError&) {
            // A cell whose date DateToStorage refuses becomes a plain number, so its column counts
            // it as a number.
            value = date->Value;  // no day of the calendar: the number it is
        }
    }
    // Shown text is kept only for values that are not text; for a text value it would only repeat
    // the value.
    const bool shown = value.index() != kText;
    Cells << TPlacedCell{row, column, std::move(value), shown ? text : QString()};
}

namespace {

[[noreturn]] void tooManyCells() {
    throw EUnreadableSource(
        QStringLiteral("it holds more than %1 cells, the most the engine reads from one file").arg(MaxSourceCells));
}

}  // namespace

void TCellBudget::Take() {
    // The count goes up first, so the call that would keep cell MaxSourceCells + 1 throws.
    if (++used_ > MaxSourceCells)
        tooManyCells();
}

void TCellBudget::Reserve(qint64 count) const {
    // Written as a subtraction so that a huge announced count cannot overflow the sum with used_.
    if (count > MaxSourceCells - used_)
        tooManyCells();
}

void CheckSourceBytes(qint64 bytes, const QString& what) {
    if (bytes > MaxSourceBytes)
        throw EUnreadableSource(QStringLiteral("%1 is larger than %2 MB, the most the engine reads from one file")
                                    .arg(what)
                                    .arg(MaxSourceBytes >> 20));
}

std::optional<TBlock> ParseRange(QStringView text) {
    static const QRegularExpression range(
        QStringLiteral(R"(^\$?([A-Za-z]{1,3})\$?(\d{1,7})(?::\$?([A-Za-z]{1,3})\$?(\d{1,7}))?$)"));
    const QRegularExpressionMatch match = range.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    const auto column = [](QStringView letters) {
        int c = 0;
        for (const QChar l : letters)
            c = c * 26 + (l.toUpper().unicode() - 'A' + 1);
        return c - 1;
    };
    TBlock block;
    block.Left = column(match.capturedView(1));
    block.Top = match.capturedView(2).toInt() - 1;
    block.Right = match.hasCaptured(3) ? column(match.capturedView(3)) : block.Left;
    block.Bottom = match.hasCaptured(4) ? match.capturedView(4).toInt() - 1 : block.Top;
    // Row "0" gives -1 and is refused. Columns or rows past the sheet's size are clamped by
    // OrderedBlock instead of refused.
    if (block.Top < 0 || block.Bottom < 0)
        return std::nullopt;
    return OrderedBlock(block);
}

TBlock OrderedBlock(TBlock block) {
    if (block.Left > block.Right)
        std::swap(block.Left, block.Right);
    if (block.Top > block.Bottom)
        std::swap(block.Top, block.Bottom);
    // Clamping after the swaps keeps Top no greater than Bottom and Left no greater than Right.
    block.Top = std::clamp(block.Top, 0, SheetRows - 1);
    block.Bottom = std::clamp(block.Bottom, 0, SheetRows - 1);
    block.Left = std::clamp(block.Left, 0, SheetColumns - 1);
    block.Right = std::clamp(block.Right, 0, SheetColumns - 1);
    return block;
}

void AddNamedRanges(QList<TSheet>& sheets, const QList<TNamedRange>& ranges) {
    QSet<QString> taken;
    for (const TSheet& sheet : sheets)
        taken.insert(sheet.Name.toUpper());
    // Only the sheets present on entry are searched, so a named range is never taken from another
    // named range appended by this loop.
    const qsizetype count = sheets.size();
    for (const TNamedRange& range : ranges) {
        const QString name = SourceName(range.Name);
        // Names are compared in upper case: a name clashing with a sheet, or with an earlier
        // range, is dropped, so the first range to claim a name keeps it.
        if (name.isEmpty() || taken.contains(name.toUpper()))
            continue;
        // range.Sheet comes without "$", so the worksheet's table name is built by adding it after
        // SourceName.
        const QString sheetName = SourceName(range.Sheet) + '$';
        for (qsizetype i = 0; i < count; ++i)
            if (sheets[i].Name.compare(sheetName, Qt::CaseInsensitive) == 0) {
                sheets << rangeOf(sheets[i], name, range.Block);
                taken.insert(name.toUpper());
                break;
            }
    }
}

TGuessOptions ExcelGuessOptions() {
    TGuessOptions options;
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // Without the options key, the defaults stay.
        if (!OpenFormatOptions(reg, QStringLiteral("Excel")))
            return options;
        if (reg.ValueExists("ImportMixedTypes"))
            options.MixedAsText =
                reg.ReadString("ImportMixedTypes").trimmed().compare("Majority Type", Qt::CaseInsensitive) != 0;
        if (reg.ValueExists("TypeGuessRows"))
            options.GuessRows = std::max(0, reg.GetDataType("TypeGuessRows") == TRegDataType::rdInteger
                                                ? reg.ReadInteger("TypeGuessRows")
                                                : reg.ReadString("TypeGuessRows").trimmed().toInt());
    } catch (const ERegistryException&) {
        return {};  // unreadable options count as none
    }
    return options;
}

TDateTime DateOfSerial(double serial, bool from1904) {
    // In the 1904 system, serial 0 becomes day 1462.
    if (from1904)
        return TDateTime(serial + 1462);
    // Example: serial 10 becomes 11; serials below 1 and from 60 on are left as they are.
    return TDateTime(serial >= 1 && serial < 60 ? serial + 1 : serial);
}

namespace {

// A format code's first section shows a date or a time.
bool showsDate(const QString& c) {
    // Only the first section is scanned. Quoted text is jumped over whole, and the character after
    // "\", "_" or "*" is skipped.
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i].toLower();
        if (ch == ';')
            return false;  // only the first section counts
        if (ch == '"') {
            i = c.indexOf('"', i + 1);
            if (i < 0)
                return false;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;
        } else if (ch == '[') {
            const qsizetype close = c.indexOf(']', i);
            if (close < 0)
                return false;
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            // A bracket holding only h, m or s letters, such as "[h]" or "[mm]", is an elapsed
            // time and counts as a date; any other bracket is skipped whole.
            if (elapsed.match(c.mid(i + 1, close - i - 1)).hasMatch())
                return true;
            i = close;
        } else if (ch == 'd' || ch == 'm' || ch == 'y' || ch == 'h' || ch == 's') {
            return true;
        }
    }
    return false;
}

bool isCurrencySymbol(QChar c) { return c.category() == QChar::Symbol_Currency; }

// A format code's first section shows a currency symbol.
bool showsCurrency(const QString& c) {
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (ch == ';')
            return false;
        if (ch == '"') {
            const qsizetype close = c.indexOf('"', i + 1);
            if (close < 0)
                return false;
            if (std::any_of(c.begin() + i + 1, c.begin() + close, isCurrencySymbol))
                return true;
            i = close;
        } else if (ch == '\\') {
            if (i + 1 < c.size() && isCurrencySymbol(c[i + 1]))
                return true;
            ++i;
        } else if (ch == '_' || ch == '*') {
            ++i;  // the width of a character, or a character repeated to fill: not shown as such
        } else if (ch == '[') {
            const qsizetype close = c.indexOf(']', i);
            if (close < 0)
                return false;
            // "[$€-407]" shows its symbol; "[$-409]" only names a locale.
            if (c[i + 1] == '$' && i + 2 < close && c[i + 2] != '-')
                return true;
            i = close;
        } else if (isCurrencySymbol(ch)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TNumberKind NumberKindOf(int id, const std::optional<QString>& code) {
    if (!code) {
        // Built-in ids decide only when the workbook gives no code for the format.
        if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
            return TNumberKind::Date;
        if ((id >= 5 && id <= 8) || id == 42 || id == 44)
            return TNumberKind::Currency;
        return TNumberKind::Number;
    }
    if (showsDate(*code))
        return TNumberKind::Date;
    // Date letters are checked first, so a code with both date letters and a currency symbol is a
    // Date.
    return showsCurrency(*code) ? TNumberKind::Currency : TNumberKind::Number;
}

TCell NumberCell(double number, TNumberKind kind, bool from1904) {
    switch (kind) {
        case TNumberKind::Date:
            return DateOfSerial(number, from1904);
        case TNumberKind::Currency:
            return TCurrency{number};
        default:
            return number;
    }
}

QString SourceName(const QString& text) {
    QString name;
    name.reserve(text.size());
    // Example: "Q1.Totals" becomes "Q1#Totals" and "A[1]" becomes "A_1_".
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
    return TrimmedSourceName(name);
}

std::unique_ptr<TExternalSource> OpenSheets(TEngineContext& context, const QString& file,
                                            const std::function<QList<TSheet>()>& read,
                                            const TGuessOptions& options) {
    // The source keeps read and calls it again when a table is opened after the file changed on
    // disk.
    return std::make_unique<TSheetSource>(context, file, read, options);
}

}  // namespace plat::jet
