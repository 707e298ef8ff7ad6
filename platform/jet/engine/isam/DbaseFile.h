#pragma once
// One dBase table (dBase III, IV and 5): a .dbf file of fixed-length records behind a header
// that describes the fields, and for memo fields a .dbt file beside it (dBase III: 512-byte
// blocks, each memo ended by 0x1A; dBase IV and 5: blocks of the size the .dbt header gives,
// each memo with its length in front). Texts are in the code page the header's language driver
// names (when it names none, the one the engine's Xbase option DataCodePage names, "ANSI" or
// "OEM", the user's OEM code page by default; Windows-1252 when it names one the engine does
// not know).
//
// Fields and their columns: C Text (its width), N and F Double, L Yes/No, D Date/Time, M Memo,
// I Long, B Double (8 bytes) or Long Binary (a binary memo); other types read as Text. Values
// follow the engine's storage conventions (see JetSql.h); a blank field reads as Null.
#include "platform/jet/engine/Catalogue.h"
#include "platform/jet/engine/isam/TextEncoding.h"

#include <QFile>

namespace plat::jet {

struct TDbaseField {
    QString Name;
    char Type = 'C';
    int Length = 0;
    int Decimals = 0;
    int Offset = 0;  // in the record, after its deleted flag
    bool IsMemo() const { return (Type == 'M' || Type == 'B') && Length == 10; }
};

class TDbaseFile {
public:
    // Opens the table of a folder ("orders" or "orders.dbf"), for reading or for writing too.
    // Raises 3044 for a folder that is not there, 3011 for a table it does not hold, 3051 for
    // a file that cannot be opened, 3274 for one that is not a dBase table or is damaged (a
    // header cut short or not describing the records, fewer records than the header counts,
    // a missing memo file).
    TDbaseFile(TEngineContext& context, const QString& folder, const QString& table, bool writable = false);

    // The dBase table names of a folder: its .dbf files without the extension.
    static QStringList TableNames(TEngineContext& context, const QString& folder);
    // The files a table is read from: its .dbf, then the .dbt beside it (which need not be
    // there). Raises as opening does for a table the folder does not hold.
    static QStringList TableFiles(TEngineContext& context, const QString& folder, const QString& table);

    QList<TFieldDesc> Columns() const;
    int64_t RecordCount() const { return count_; }
    // The files that writing changes: the .dbf, and its .dbt when it has memo fields.
    QStringList Files() const;
    int CodePage() const { return codePage_.Number(); }

    // Reads a record (numbered from 1, as dBase numbers them) into row, one value per column;
    // false for a record marked deleted.
    bool Read(int64_t number, TRow& row);

    // Writing (raises 3027 unless the table was opened for writing). The record is converted
    // in full first (raising 3163 for text longer than its field, 3349 for a number that does
    // not fit, 3421 for a value of another kind, 3001 for more values than fields), then its
    // memos are added to the .dbt, then the record is written, and only then the header's
    // record count and date, so a failure never leaves a half-made record counted. Raises
    // 3051 when the files cannot be written.
    //
    // Adds a record at the end; returns its number.
    int64_t Append(const TRow& row);
    // Replaces a record in place (new memo texts go to new .dbt blocks); raises 3021 for a
    // number outside the table, 3167 for a deleted record.
    void Update(int64_t number, const TRow& row);
    // Marks a record deleted (its number stays taken); raises 3021 for a number outside the
    // table, 3167 for a record already deleted.
    void Delete(int64_t number);

private:
    void readHeader();
    TStored valueOf(const TDbaseField& field, const QByteArray& bytes);
    QByteArray readMemo(int64_t block);
    int64_t writeMemo(const QByteArray& data);
    QByteArray makeRecord(const TRow& row);
    void writeAt(QFile& file, qint64 pos, const QByteArray& bytes);
    void stampHeader();
    // The position of a live record in the file; raises 3021 or 3167 as Update does.
    qint64 recordPosition(int64_t number);
    [[noreturn]] void damaged(const QString& fault) const;
    [[noreturn]] void cannotHold(const TDbaseField& field) const;

    TEngineContext& context_;
    bool writable_;
    QFile file_;
    QFile memo_;
    uint8_t version_ = 0;
    int64_t count_ = 0;
    int headerLength_ = 0;
    int recordLength_ = 0;
    int memoBlockSize_ = 512;
    TCodePage codePage_;
    QList<TDbaseField> fields_;
};

}  // namespace plat::jet
