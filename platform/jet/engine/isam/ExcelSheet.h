#pragma once
// Worksheets and HTML tables as the engine reads them: the cells a reader found, turned into a
// table whose field types are guessed from the values, as the engine's Excel format does.
//
// The table is the block from the first to the last row and column that hold a value (at most
// 255 fields); a table opened as "<sheet>$<range>" (a link's source table "Report$A1:D5") is
// that range of the sheet, and a named range of the workbook is a table of its name. With a
// header row its cells name the fields; an empty or repeated name becomes "F<n>", n counting the
// block's columns from 1. A column whose values are all numbers is Double (whole numbers too),
// all currency amounts Currency (amounts among other numbers are numbers), all dates Date, all
// truth values Boolean, otherwise Text (255), or Memo when a value is longer. A column of several
// kinds is Text unless the options ask for the kind most of its values have; a value of another
// kind than its column's is Null, except in a Text column, which keeps it as text (the text the
// file shows, where the reader kept it).
#include "platform/core/Types.h"
#include "platform/jet/engine/Backends.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace plat::jet {

constexpr int MaxSheetColumns = 255;

// The most one workbook or HTML file may make the engine hold: the bytes of its content (a
// workbook's parts unpacked) and its cells.
constexpr qint64 MaxSourceBytes = qint64(256) << 20;
constexpr qint64 MaxSourceCells = qint64(1) << 22;

// A currency amount: a number whose cell format shows a currency symbol, or a text that reads as
// an amount in the user's currency format.
struct TCurrency {
    double Amount = 0;
};

// A cell's value: none, a number, a date, a truth value, text or a currency amount.
using TCell = std::variant<std::monostate, double, TDateTime, bool, QString, TCurrency>;

struct TPlacedCell {
    int Row = 0;
    int Column = 0;
    TCell Value;
    QString Text;  // the text the file shows, where the reader read the value from text
};

// Rows and columns from 0, both ends included.
struct TBlock {
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
};

// The most rows and columns a sheet of any file format has.
constexpr int SheetRows = 1048576;
constexpr int SheetColumns = 16384;

// A block as a file gives it, whatever its order and size: ends in order, inside the sheet.
// Every block read from a file (a name, a range, a sheet's dimensions) passes here before use.
TBlock OrderedBlock(TBlock block);

struct TSheet {
    QString Name;        // the table's name
    bool Header = false;  // the first row names the fields
    QList<TPlacedCell> Cells;
    // A range's table is its block, from its first row and column whether they hold values or
    // not (its rows end with the last that holds one); a sheet's is the block of its values.
    std::optional<TBlock> Block;

    // Keeps a cell that holds a value; text is what the file shows for it when the value was
    // read from text, which a Text column then gives unchanged ("007", not "7").
    void Add(int row, int column, TCell value, const QString& text = {});
};

struct TGuessOptions {
    bool MixedAsText = true;  // a column of several kinds is Text (else: the kind most values have)
    int GuessRows = 0;        // the data rows types are guessed from; 0: all of them
};

// A range of a sheet in A1 style ("A1:D5", "$A$1:$D$5", or one cell "B2") as its block;
// nullopt for other text.
std::optional<TBlock> ParseRange(QStringView text);

// A name of the workbook for a range of one of its sheets.
struct TNamedRange {
    QString Name;
    QString Sheet;  // as the workbook names it, without "$"
    TBlock Block;
};

// Adds to the sheets of a workbook a table for each named range of one of them (its cells a
// copy of theirs), after them; a name already taken by a table is left out.
void AddNamedRanges(QList<TSheet>& sheets, const QList<TNamedRange>& ranges);

// The Excel options of the engine's registry keys (ImportMixedTypes, TypeGuessRows); the
// defaults above where there are none.
TGuessOptions ExcelGuessOptions();

// Excel's day number as a date: its calendar counts a 29 February 1900 that never was.
TDateTime DateOfSerial(double serial, bool from1904);

// What the numbers of a cell format are.
enum class TNumberKind { Number, Date, Currency };

// The kind of a number format, by its id and its code where the workbook gives one. Dates: a
// built-in format of dates and times, or a code with day, month, year, hour or second letters
// outside quoted text, escapes and [...] parts (an elapsed time such as [h] counts). Currency:
// a built-in currency format, or a code whose first section shows a currency symbol (as itself,
// quoted, escaped or as the symbol of a [$symbol-locale] part).
TNumberKind NumberKindOf(int id, const std::optional<QString>& code);

// A cell's number as a value of its format's kind: a date of the workbook's date system, a
// currency amount or the number.
TCell NumberCell(double number, TNumberKind kind, bool from1904);

// A name the engine accepts: "." becomes "#", "!", "`", "[" and "]" become "_", control
// characters blanks; then as TrimmedSourceName makes it.
QString SourceName(const QString& text);

// A reader's failure: what makes the file unreadable, for the engine's error.
class EUnreadableSource : public Exception {
public:
    using Exception::Exception;
};

// The cells read from one file, counted before each is kept: Take() throws EUnreadableSource
// naming the limit once there would be more than MaxSourceCells.
class TCellBudget {
public:
    void Take();
    // Throws as Take() does when count more would pass the limit, taking none of them: what a
    // file announces is refused before the memory for it is taken.
    void Reserve(qint64 count) const;

private:
    qint64 used_ = 0;
};

// Throws EUnreadableSource naming the limit when content of this many bytes is more than
// MaxSourceBytes; what names the content ("its workbook stream").
void CheckSourceBytes(qint64 bytes, const QString& what);

// Opens a file source: raises 3024 when the file is missing, 3051 when it cannot be read, and
// 3274 naming the file when read() throws EUnreadableSource or runs out of memory. read() is
// kept to read the file again once it changed on disk.
std::unique_ptr<TExternalSource> OpenSheets(TEngineContext& context, const QString& file,
                                            const std::function<QList<TSheet>()>& read,
                                            const TGuessOptions& options = {});

}  // namespace plat::jet
