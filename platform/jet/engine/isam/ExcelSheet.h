#pragma once
// Worksheets and HTML tables as the engine reads them: the cells a reader found, turned into a
// table whose field types are guessed from the values, as the engine's Excel format does.
//
// The table is the block from the first to the last row and column that hold a value (at most
// 255 fields). With a header row its cells name the fields; an empty or repeated name becomes
// "F<n>", n counting the block's columns from 1. A column whose values are all numbers is Double
// (whole numbers too), all dates Date, all truth values Boolean, otherwise Text (255), or Memo
// when a value is longer. A column of several kinds is Text unless the options ask for the kind
// most of its values have; a value of another kind than its column's is Null, except in a Text
// column, which keeps it as text.
#include "platform/core/Types.h"
#include "platform/jet/engine/Backends.h"

#include <QList>
#include <QString>
#include <functional>
#include <variant>

namespace plat::jet {

constexpr int MaxSheetColumns = 255;

// A cell's value: none, a number, a date, a truth value or text.
using TCell = std::variant<std::monostate, double, TDateTime, bool, QString>;

struct TPlacedCell {
    int Row = 0;
    int Column = 0;
    TCell Value;
};

struct TSheet {
    QString Name;        // the table's name
    bool Header = false;  // the first row names the fields
    QList<TPlacedCell> Cells;

    // Keeps a cell that holds a value.
    void Add(int row, int column, TCell value);
};

struct TGuessOptions {
    bool MixedAsText = true;  // a column of several kinds is Text (else: the kind most values have)
    int GuessRows = 0;        // the data rows types are guessed from; 0: all of them
};

// The Excel options of the engine's registry keys (ImportMixedTypes, TypeGuessRows); the
// defaults above where there are none.
TGuessOptions ExcelGuessOptions();

// Excel's day number as a date: its calendar counts a 29 February 1900 that never was.
TDateTime DateOfSerial(double serial, bool from1904);

// A name the engine accepts: "." becomes "#", "!", "`", "[" and "]" become "_", control
// characters blanks; no blanks at either end, at most 64 characters.
QString SourceName(const QString& text);

// A reader's failure: what makes the file unreadable, for the engine's error.
class EUnreadableSource : public Exception {
public:
    using Exception::Exception;
};

// Opens a file source: raises 3024 when the file is missing, 3051 when it cannot be read, and
// 3274 naming the file when read() throws EUnreadableSource or runs out of memory. read() is
// kept to read the file again once it changed on disk.
std::unique_ptr<TExternalSource> OpenSheets(TEngineContext& context, const QString& file,
                                            const std::function<QList<TSheet>()>& read,
                                            const TGuessOptions& options = {});

}  // namespace plat::jet
