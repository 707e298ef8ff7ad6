#pragma once
// One table of a text database: a delimited or fixed-length file in the database folder, laid
// out as the folder's schema.ini says, else as the connect text says (HDR, FMT, CharacterSet),
// else with a header line, commas and Windows-1252. Column types are guessed from the rows
// (all of them, or the first MaxScanRows) where schema.ini does not give them. Values read and
// written follow the engine's storage conventions (see JetSql.h); numbers, currency amounts
// and dates are read and written in the layout's settings.
#include "platform/datetime/DateText.h"
#include "platform/jet/engine/Catalogue.h"
#include "platform/jet/engine/Connect.h"
#include "platform/jet/engine/isam/CurrencyText.h"
#include "platform/jet/engine/isam/TextEncoding.h"

#include <QMap>
#include <optional>

namespace plat::jet {

struct TTextLayout {
    QChar Delimiter = ',';
    // Fixed length: each line holds the declared columns, each in its width, without quotes.
    bool FixedLength = false;
    QChar TextDelimiter = '"';  // null: fields are never quoted
    bool Header = true;
    TCodePage CodePage;
    QMap<int, TFieldDesc> Declared;  // schema.ini columns by position, from 0
    QMap<int, int> Widths;           // their widths, where given
    int MaxScanRows = 0;             // the data rows types are guessed from; 0: all
    // schema.ini's value settings: numbers (their decimal symbol, the decimals written at
    // least, none: as many as the value has; whether "0.5" is written with its zero) and
    // currency amounts (the symbol is the user's unless schema.ini names one).
    QChar DecimalSymbol = '.';
    int NumberDigits = -1;
    bool NumberLeadingZeros = true;
    TCurrencyFormat Currency;
};

// One line of the file (it may span several lines where a quoted field holds line breaks).
struct TTextRecord {
    QStringList Fields;  // quotes removed; unquoted fields without surrounding blanks; at most 256
    qsizetype Start = 0, End = 0;  // in the file's text, without the line break
};

// The tables of a text database folder: each .txt, .csv, .tab and .asc file, named with its
// dots written as "#" ("orders#csv"). Raises 3044 for a folder that is not there.
QStringList TextTableNames(TEngineContext& context, const QString& folder);

// The files a table of the folder is read from: its own, then the folder's schema.ini (which
// need not be there). Raises as TTextFile does for a table the folder does not hold.
QStringList TextTableFiles(TEngineContext& context, const QString& folder, const QString& table);

class TTextFile {
public:
    // Reads the file of a table ("orders#csv" or "orders.csv"). Raises 3044 for a folder that is
    // not there, 3011 for a table it does not hold, 3051 for a file that cannot be read, 3274
    // for a layout that cannot be read (a bad schema.ini entry, more than 255 columns).
    TTextFile(TEngineContext& context, const QString& folder, const QString& table, const TConnect& connect);

    const QList<TFieldDesc>& Columns() const { return columns_; }
    // The file's text, without a byte-order mark.
    const QString& Text() const { return text_; }
    const QString& Path() const { return path_; }
    // Where the data records begin (after the header line).
    qsizetype DataStart() const { return dataStart_; }

    // The record from pos on, skipping lines that hold nothing; false at the end.
    bool NextRecord(qsizetype& pos, TTextRecord& record) const;
    // The record's fields as stored values of the columns (Null where a field is empty or
    // does not read as the column's type).
    TRow Values(const TTextRecord& record) const;
    // A row in the file's form: fields of text columns quoted, Null as an empty field; in a
    // fixed-length file each field filled with blanks to its width. Raises 3421 for a value that
    // does not write as text (or that the layout cannot hold: a delimiter or line break without
    // text delimiter, a line break in a fixed-length field), 3163 for a value wider than its
    // fixed-length field, 3001 for more values than columns.
    QString FormatRow(const TRow& row) const;
    // The line break the file uses (CR LF when it has none yet).
    QString LineBreak() const;

    // Replaces the file atomically with the text, in the file's code page and with its
    // byte-order mark; raises 3051 when the file cannot be written.
    void Save(const QString& text) const;

private:
    // The fields of the record at pos, which moves to its end (before its line break).
    void fixedFields(qsizetype& pos, QStringList& fields) const;
    void delimitedFields(qsizetype& pos, QStringList& fields) const;
    void readLayout(const QString& folder, const QString& fileName, const TConnect& connect);
    void makeColumns();
    TStored valueOf(const QString& field, const TFieldDesc& column) const;
    std::optional<double> numberOf(const QString& field) const;
    QString numberText(double number) const;
    QString fieldText(const QString& text, qsizetype index) const;
    void checkFixedLength() const;
    [[noreturn]] void badLayout(const QString& fault) const;

    TEngineContext& context_;
    QString path_;
    TTextLayout layout_;
    bool byteOrderMark_ = false;
    QString text_;
    qsizetype dataStart_ = 0;
    QList<TFieldDesc> columns_;
    TFormatSettings dates_;
};

}  // namespace plat::jet
