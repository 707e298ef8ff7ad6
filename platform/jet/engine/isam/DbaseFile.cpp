/*
 * Reads and writes one dBase table. The constructor finds the .dbf in the folder and reads its
 * header into field descriptions, a record count and a code page. It opens the .dbt only when some
 * field is a memo. Read turns each fixed-length record into one stored value per field through
 * valueOf and readMemo. Append, Update and Delete build records with makeRecord, write them
 * through writeAt, and refresh the header's date and count with stampHeader. Every file position
 * comes from headerLength_, recordLength_ and memoBlockSize_, which the constructor sets before
 * any other call.
 */
#include "platform/jet/engine/isam/DbaseFile.h"

#include "platform/datetime/DateTime.h"
#include "platform/db/export/Export.h"
#include "platform/files/Files.h"
#include "platform/jet/engine/JetSql.h"
#include "platform/jet/engine/Values.h"
#include "platform/jet/engine/isam/TextFolder.h"
#include "platform/registry/Registry.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace dao;

namespace plat::jet {
namespace {

// Byte 0 of every record is this flag. makeRecord leaves it a blank, which marks a live record,
// and Read returns false for records that start with it.
constexpr char Deleted = '*';
// Ends the records of the .dbf (Append writes it after each new record) and ends a memo in the
// dBase III style of .dbt.
constexpr char EndOfFile = 0x1A;
// A memo field holds its block number as right-justified decimal text of this width, and IsMemo
// requires exactly this Length.
constexpr int MemoPointerLength = 10;
const QByteArray MemoSignature("\xFF\xFF\x08\x00", 4);  // starts a dBase IV memo block

// The version bytes of dBase III, IV and 5 tables (and of the FoxBase and FoxPro tables that
// share their layout).
bool isDbaseVersion(uint8_t version) {
    // Built once on first use; contains is a linear search over this short list.
    static const QList<uint8_t> versions = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43,
                                            0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xF5, 0xFB};
    return versions.contains(version);
}

// The code page of a table whose header names none: the engine's Xbase option DataCodePage
// says "ANSI" (Windows-1252) or "OEM" (the user's OEM code page); OEM, the text of DOS
// programs, when it says neither.
int unmarkedCodePage() {
    // Any ERegistryException from opening or reading the store falls through to the OEM default
    // below.
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // Only a value that reads "ANSI" after trimming, in any case, selects Windows-1252. Any
        // other text, a missing value or missing Xbase options give OEM.
        if (OpenFormatOptions(reg, QStringLiteral("Xbase")) && reg.ValueExists("DataCodePage") &&
            reg.ReadString("DataCodePage").trimmed().compare(QLatin1String("ANSI"), Qt::CaseInsensitive) == 0)
            return TCodePage::Ansi;
    } catch (const ERegistryException&) {
        // an unreadable store means the default
    }
    return TCodePage::UserOem();
}

// The code page of a language driver id.
int codePageOf(uint8_t driver) {
    static const QHash<uint8_t, int> pages = {
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
        {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},   {0x10, 850},  {0x11, 437},  {0x12, 850},
        {0x13, 932},  {0x14, 850},  {0x15, 437},  {0x16, 850},   {0x17, 865},  {0x18, 437},  {0x19, 437},
        {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},   {0x1F, 852},  {0x22, 852},  {0x23, 852},
        {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},   {0x40, 852},  {0x4D, 936},  {0x4E, 949},
        {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252},  {0x59, 1252}, {0x64, 852},  {0x65, 866},
        {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x78, 950},  {0x79, 949},  {0x7A, 936},
        {0x7B, 932},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256},  {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254},
        {0xCB, 1253}, {0xCC, 1257}};
    // Id 0 means the header names no code page, so the registry option decides.
    if (driver == 0)
        return unmarkedCodePage();
    // An id missing from the table, or one mapped to a page TCodePage does not know, falls back to
    // ANSI; id 0x03, for example, gives 1252 directly.
    const int page = pages.value(driver, TCodePage::Ansi);
    return TCodePage(page).IsKnown() ? page : TCodePage::Ansi;
}

// Reads little-endian at byte offset at with no bounds check, so the caller must pass at least
// at+4 (or at+2) bytes.
uint32_t u32(const QByteArray& bytes, int at) { return qFromLittleEndian<uint32_t>(bytes.constData() + at); }
uint16_t u16(const QByteArray& bytes, int at) { return qFromLittleEndian<uint16_t>(bytes.constData() + at); }

QByteArray littleEndian32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// dBase pads texts with blanks (some writers with NULs).
QByteArray unpadded(const QByteArray& bytes) {
    qsizetype end = bytes.size();
    // Trailing blanks and NULs both count as padding, so "AB\0\0" and "AB  " both give "AB";
    // leading blanks stay.
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    return bytes.left(end);
}

// The tables of a folder are listed and opened only after any export of a table that was
// killed between putting its .dbt and its .dbf in place has been completed, so that the .dbf
// is never read with another table's memo file.
QStringList dbaseFiles(TEngineContext& context, const QString& folder) {
    QStringList commits;
    const QStringList files = FolderFiles(context, folder, {"dbf"}, &commits);
    if (commits.isEmpty())
        return files;
    // When FolderFiles reports pending commit records, recovery runs in their folder and the
    // listing is taken again, so it reflects the completed exports.
    plat::db::RecoverCutCommits(QFileInfo(commits.first()).absolutePath());
    return FolderFiles(context, folder, {"dbf"});
}

// completeBaseName drops only the last suffix, and inner dots become '#': "a.b.dbf" becomes table
// "a#b".
QString tableNameOf(const QFileInfo& file) { return file.completeBaseName().replace('.', '#'); }

// The .dbt of the same base name, looked up through FindFileNoCase.
QString memoFileOf(const QString& table) { return FindFileNoCase(ChangeFileExt(table, ".dbt")); }

// The value as text, for character fields; nullopt for bytes.
std::optional<QString> textOf(const TStored& value) {
    // Text passes as it is and integers go in decimal. Doubles take their shortest round-trip
    // form, so 0.1 writes "0.1", not seventeen digits.
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<int64_t>(&value))
        return QString::number(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return QString::number(*number, 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

std::optional<double> numberOf(const TStored& value) {
    if (const auto* integer = std::get_if<int64_t>(&value))
        return double(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    // Text counts only when, trimmed, it parses whole as a finite double: " 12.5 " gives 12.5 and
    // "12a" gives nullopt.
    if (const auto* text = std::get_if<QString>(&value)) {
        bool ok = false;
        const double number = text->trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

}  // namespace

QStringList TDbaseFile::TableNames(TEngineContext& context, const QString& folder) {
    QStringList names;
    for (const QString& file : dbaseFiles(context, folder))
        names << tableNameOf(QFileInfo(file));
    return names;
}

QStringList TDbaseFile::TableFiles(TEngineContext& context, const QString& folder, const QString& table) {
    // Dots map to '#' as in tableNameOf, and a trailing "#dbf" is chopped, so "orders" and
    // "orders.dbf" match the same file.
    QString wanted = QString(table).replace('.', '#');
    if (wanted.endsWith("#dbf", Qt::CaseInsensitive))
        wanted.chop(4);
    QString path;
    // Matching ignores case, but an exact-case name wins. The first match of any case fills path,
    // and later ones replace it only when their case matches exactly.
    for (const QString& file : dbaseFiles(context, folder))
        if (tableNameOf(QFileInfo(file)).compare(wanted, Qt::CaseInsensitive) == 0 &&
            (path.isEmpty() || tableNameOf(QFileInfo(file)) == wanted))
            path = file;
    if (path.isEmpty())
        RaiseObjectNotFound(context, table);
    return {path, memoFileOf(path)};
}

TDbaseFile::TDbaseFile(TEngineContext& context, const QString& folder, const QString& table, bool writable)
    : context_(context), writable_(writable) {
    // TableFiles raises when the folder lacks the table, so first() always names a .dbf.
    file_.setFileName(TableFiles(context, folder, table).first());
    const QIODevice::OpenMode mode = writable ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    // Opens read-write for a writable table and read-only otherwise; a failure raises the
    // cannot-write or the cannot-open error to match.
    const auto open = [&](QFile& file) {
        if (!file.open(mode))
            writable ? RaiseCannotWrite(context, file.fileName()) : RaiseCannotOpen(context, file.fileName());
    };
    open(file_);
    readHeader();
    // Without memo fields memo_ keeps an empty file name, which Files uses to leave the .dbt out.
    if (std::any_of(fields_.begin(), fields_.end(), [](const TDbaseField& f) { return f.IsMemo(); })) {
        memo_.setFileName(memoFileOf(file_.fileName()));
        if (!memo_.exists())
            damaged(QStringLiteral("its memo file '%1' is missing").arg(QFileInfo(memo_.fileName()).fileName()));
        open(memo_);
        // Bytes 20-21 of the .dbt header give the block size. Tables with version byte 0x83, and
        // any size under 64, keep 512.
        const QByteArray header = memo_.read(22);
        if (version_ != 0x83 && header.size() == 22 && u16(header, 20) >= 64)
            memoBlockSize_ = u16(header, 20);
    }
}

void TDbaseFile::damaged(const QString& fault) const { RaiseBadFormat(context_, file_.fileName(), fault); }

void TDbaseFile::cannotHold(const TDbaseField& field) const {
    context_.Raise(errConversion,
                   QStringLiteral("Data type conversion error: the field '%1' cannot hold the value.").arg(field.Name));
}

void TDbaseFile::readHeader() {
    // Version is at byte 0, record count at 4, header length at 8, record length at 10, language
    // driver id at 29.
    const QByteArray header = file_.read(32);
    if (header.size() < 32 || !isDbaseVersion(uint8_t(header[0])))
        damaged(QStringLiteral("it is not a dBase table"));
    version_ = uint8_t(header[0]);
    count_ = u32(header, 4);
    headerLength_ = u16(header, 8);
    recordLength_ = u16(header, 10);
    codePage_ = TCodePage(codePageOf(uint8_t(header[29])));

    // std::max keeps a header length under 32 from becoming a negative read size; the check below
    // then rejects it.
    const QByteArray descriptors = file_.read(std::max(0, headerLength_ - 32));
    if (headerLength_ < 33 || descriptors.size() < headerLength_ - 32)
        damaged(QStringLiteral("its header is cut short"));
    // Field offsets start at 1 because byte 0 of a record is the deleted flag.
    int offset = 1;
    qsizetype at = 0;
    // Each descriptor is 32 bytes and the list ends at a 0x0D byte. The name is the first 11 bytes
    // up to a NUL, the type is at 11, the length at 16 and the decimals at 17.
    for (; at + 32 <= descriptors.size() && descriptors[at] != '\x0D'; at += 32) {
        const QByteArray d = descriptors.mid(at, 32);
        QByteArray name = d.left(11);
        if (const qsizetype nul = name.indexOf('\0'); nul >= 0)
            name.truncate(nul);
        TDbaseField field;
        field.Name = codePage_.Decode(name).trimmed();
        field.Type = char(QChar::toUpper(uint8_t(d[11])));
        field.Length = uint8_t(d[16]);
        field.Decimals = uint8_t(d[17]);
        field.Offset = offset;
        offset += field.Length;
        if (field.Name.isEmpty() || !QChar::isLetter(uint8_t(d[11])))
            damaged(QStringLiteral("the description of its field %1 is damaged").arg(fields_.size() + 1));
        fields_ << field;
    }
    if (at >= descriptors.size() || descriptors[at] != '\x0D')
        damaged(QStringLiteral("its header is cut short"));
    // Field lengths plus the flag byte must equal the record length: fields of 10 and 8 give
    // offset 19 and need recordLength_ 19.
    if (fields_.isEmpty() || offset != recordLength_)
        damaged(QStringLiteral("its header does not describe its records"));
    if (fields_.size() > MaxFileFields)
        damaged(QStringLiteral("it has %1 fields, more than the %2 a table can have").arg(fields_.size()).arg(MaxFileFields));
    // recordLength_ equals offset here, so it is at least 1. Trailing bytes beyond whole records,
    // such as the 0x1A end mark, do not count.
    const qint64 holds = (file_.size() - headerLength_) / recordLength_;
    if (holds < count_)
        damaged(QStringLiteral("its header counts %1 records, but it holds only %2").arg(count_).arg(holds));
}

QList<TFieldDesc> TDbaseFile::Columns() const {
    QList<TFieldDesc> columns;
    for (const TDbaseField& field : fields_) {
        TFieldDesc column;
        column.Name = field.Name;
        switch (field.Type) {
            case 'N':
            case 'F':
                column.Type = dbDouble;
                break;
            case 'L':
                column.Type = dbBoolean;
                break;
            case 'D':
                column.Type = dbDate;
                break;
            // An M field is a memo only at width 10; any other width reads as text of that width.
            case 'M':
                column.Type = field.IsMemo() ? dbMemo : dbText;
                break;
            case 'I':
                column.Type = field.Length == 4 ? dbLong : dbText;
                break;
            case 'B':
                // A B field of 8 bytes is a binary double, one of 10 bytes a binary memo, and any
                // other width text.
                column.Type = field.Length == 8 ? dbDouble : field.IsMemo() ? dbLongBinary : dbText;
                break;
            default:
                column.Type = dbText;
        }
        // Text columns take the field width, at least 1; the other types take their FixedSize.
        column.Size = column.Type == dbText ? std::max(1, field.Length) : FixedSize(column.Type);
        column.AllowZeroLength = IsTextType(column.Type);
        columns << column;
    }
    return columns;
}

bool TDbaseFile::Read(int64_t number, TRow& row) {
    // Record n starts at headerLength_ + (n-1) * recordLength_: a 97-byte header and 19-byte
    // records put record 3 at 135. There is no range check here.
    if (!file_.seek(headerLength_ + (number - 1) * recordLength_))
        RaiseCannotOpen(context_, file_.fileName());
    const QByteArray record = file_.read(recordLength_);
    if (record.size() < recordLength_)
        damaged(QStringLiteral("its record %1 is cut short").arg(number));
    // For a deleted record, row keeps whatever it held before.
    if (record[0] == Deleted)
        return false;
    row.clear();
    row.reserve(fields_.size());
    for (const TDbaseField& field : fields_)
        row << valueOf(field, record.mid(field.Offset, field.Length));
    return true;
}

TStored TDbaseFile::valueOf(const TDbaseField& field, const QByteArray& bytes) {
    const QByteArray text = unpadded(bytes).trimmed();
    switch (field.Type) {
        case 'N':
        case 'F': {
            bool ok = false;
            const double number = text.toDouble(&ok);
            // An unreadable or infinite number reads as Null, like a blank.
            return ok && std::isfinite(number) ? TStored(number) : TStored();
        }
        case 'L':
            // True reads as -1, the engine's Yes, and false as 0; any other mark, such as '?' or a
            // blank, is Null.
            if (text.size() == 1 && QByteArray("TtYy").contains(text[0]))
                return int64_t(-1);
            if (text.size() == 1 && QByteArray("FfNn").contains(text[0]))
                return int64_t(0);
            return {};
        case 'D': {
            // Only exactly eight characters that form a valid yyyyMMdd date convert; anything
            // else, blanks included, is Null.
            const QDate date = QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
            if (text.size() != 8 || !date.isValid())
                return {};
            return jetsql::DateToStorage(EncodeDate(date.year(), date.month(), date.day()));
        }
        case 'I':
            if (field.Length == 4)
                return int64_t(qFromLittleEndian<int32_t>(bytes.constData()));
            break;
        case 'B':
            if (field.Length == 8) {
                const double number = qFromLittleEndian<double>(bytes.constData());
                return std::isfinite(number) ? TStored(number) : TStored();
            }
            break;
        default:
            break;
    }
    // The pointer is a decimal block number. A blank, zero or unreadable pointer, or an empty
    // memo, reads as Null.
    if (field.IsMemo()) {
        bool ok = false;
        const int64_t block = text.toLongLong(&ok);
        const QByteArray memo = ok && block > 0 ? readMemo(block) : QByteArray();
        if (memo.isEmpty())
            return {};
        // M memos decode in the table's code page; B memos stay bytes.
        return field.Type == 'M' ? TStored(codePage_.Decode(memo)) : TStored(memo);
    }
    // Character fields lose only trailing padding, so leading blanks survive, unlike the trimmed
    // text used above.
    const QByteArray padded = unpadded(bytes);
    return padded.isEmpty() ? TStored() : TStored(codePage_.Decode(padded));
}

// A memo pointing outside the .dbt reads as empty.
QByteArray TDbaseFile::readMemo(int64_t block) {
    const qint64 size = memo_.size();
    // A block that starts beyond the end of the file reads as empty.
    if (block >= size / memoBlockSize_ + 1 || !memo_.seek(block * memoBlockSize_))
        return {};
    const qint64 start = block * memoBlockSize_;
    const QByteArray head = memo_.read(8);
    // A signed memo carries a 32-bit length that counts its own 8-byte head, capped at what the
    // file holds from the block on: a length of 20 reads 12 bytes.
    if (head.startsWith(MemoSignature)) {
        const qint64 length = std::min<qint64>(u32(head, 4), size - start) - 8;
        return length > 0 ? memo_.read(length) : QByteArray();
    }
    // A dBase III memo runs to its end mark.
    memo_.seek(start);
    QByteArray memo;
    while (!memo_.atEnd()) {
        const QByteArray chunk = memo_.read(memoBlockSize_);
        const qsizetype end = chunk.indexOf(EndOfFile);
        memo += chunk.left(end < 0 ? chunk.size() : end);
        if (end >= 0)
            break;
    }
    return memo;
}

// ---- writing ----------------------------------------------------------------------------------

QStringList TDbaseFile::Files() const {
    QStringList files{file_.fileName()};
    if (!memo_.fileName().isEmpty())
        files << memo_.fileName();
    return files;
}

void TDbaseFile::writeAt(QFile& file, qint64 pos, const QByteArray& bytes) {
    // A failed seek, a short write or a failed flush all raise the cannot-write error. Flushing
    // each write keeps the memo, record, header order on disk.
    if (!file.seek(pos) || file.write(bytes) != bytes.size() || !file.flush())
        RaiseCannotWrite(context_, file.fileName());
}

int64_t TDbaseFile::writeMemo(const QByteArray& data) {
    // A new memo goes after the last block in use, whatever the header's next free block says.
    memo_.seek(0);
    const QByteArray header = memo_.read(4);
    const int64_t used = (memo_.size() + memoBlockSize_ - 1) / memoBlockSize_;
    const int64_t block = std::max<int64_t>({header.size() == 4 ? u32(header, 0) : 0, used, 1});
    // Version 0x83 memos end with two 0x1A bytes; others get the signature and a length that
    // includes the 8-byte head.
    QByteArray stored = version_ == 0x83 ? data + QByteArray(2, EndOfFile)
                                         : MemoSignature + littleEndian32(uint32_t(data.size() + 8)) + data;
    const int64_t blocks = (stored.size() + memoBlockSize_ - 1) / memoBlockSize_;
    // Block numbers must fit the 32-bit next-free field written below.
    if (block + blocks > std::numeric_limits<uint32_t>::max())
        context_.Raise(errFieldTooSmall, QStringLiteral("The memo file '%1' is full.").arg(memo_.fileName()));
    // NUL padding to whole blocks makes the next memo start on a block boundary.
    stored.append(blocks * memoBlockSize_ - stored.size(), '\0');
    writeAt(memo_, block * memoBlockSize_, stored);
    // The next free block is updated only after the memo itself is written.
    writeAt(memo_, 0, littleEndian32(uint32_t(block + blocks)));
    return block;
}

QByteArray TDbaseFile::makeRecord(const TRow& row) {
    if (!writable_)
        context_.Raise(errReadOnly);
    // A row shorter than the table is allowed. row.value(i) then yields a default TStored, which
    // is Null, so those fields stay blank.
    if (row.size() > fields_.size())
        context_.Raise(errInvalidArgument, QStringLiteral("The row has %1 values, but '%2' has %3 fields.")
                                               .arg(row.size())
                                               .arg(QFileInfo(file_.fileName()).fileName())
                                               .arg(fields_.size()));
    // Starting from blanks makes byte 0 a live flag and leaves every skipped field blank.
    QByteArray record(recordLength_, ' ');
    QList<std::pair<const TDbaseField*, QByteArray>> memos;
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        const TDbaseField& field = fields_[i];
        const TStored value = row.value(i);
        QByteArray bytes;
        // Memo data is only collected here. It is written after every field has converted, so a
        // conversion error adds nothing to the .dbt.
        if (field.IsMemo()) {
            if (const auto* data = std::get_if<QByteArray>(&value))
                bytes = *data;
            else if (const std::optional<QString> text = textOf(value))
                bytes = codePage_.Encode(*text);
            else if (!IsNull(value))
                cannotHold(field);
            // An empty memo gets no block and leaves the field blank.
            if (!bytes.isEmpty())
                memos.append({&field, bytes});
            continue;
        }
        const bool binary = (field.Type == 'I' && field.Length == 4) || (field.Type == 'B' && field.Length == 8);
        if (binary) {  // Null is 0, as dBase has no blank binary number
            const std::optional<double> number = IsNull(value) ? 0.0 : numberOf(value);
            if (!number)
                cannotHold(field);
            bytes.resize(field.Length);
            if (field.Length == 8) {
                qToLittleEndian(*number, bytes.data());
            } else if (*number != std::trunc(*number) || *number < std::numeric_limits<int32_t>::min() ||
                       *number > std::numeric_limits<int32_t>::max()) {
                context_.Raise(errNumericOverflow);
            } else {
                qToLittleEndian(int32_t(*number), bytes.data());
            }
            record.replace(field.Offset, bytes.size(), bytes);
            continue;
        }
        if (IsNull(value))
            continue;  // blanks
        switch (field.Type) {
            case 'N':
            case 'F': {
                const std::optional<double> number = numberOf(value);
                if (!number)
                    cannotHold(field);
                // Fixed notation with the field's decimals, right-justified: 3.14159 in width 6
                // with 2 decimals gives "  3.14", while 123456.7 becomes "123456.70", nine
                // characters, and raises overflow.
                bytes = QByteArray::number(*number, 'f', field.Decimals);
                if (bytes.size() > field.Length)
                    context_.Raise(errNumericOverflow);
                bytes = bytes.rightJustified(field.Length, ' ');
                break;
            }
            case 'L': {
                const std::optional<double> number = numberOf(value);
                if (!number)
                    cannotHold(field);
                // Any nonzero number is true, so both -1 and 1 write "T".
                bytes = *number != 0 ? "T" : "F";
                break;
            }
            case 'D': {
                // Only text in the engine's date storage form converts; numbers and other text
                // raise a conversion error.
                const auto* text = std::get_if<QString>(&value);
                TDateTime date;
                if (!text || !jetsql::DateFromStorage(*text, date))
                    cannotHold(field);
                int year, month, day;
                DecodeDate(date, year, month, day);
                bytes = QDate(year, month, day).toString(QStringLiteral("yyyyMMdd")).toLatin1();
                break;
            }
            default: {
                const std::optional<QString> text = textOf(value);
                if (!text)
                    cannotHold(field);
                bytes = codePage_.Encode(*text);
                // The limit counts encoded bytes, so a character that takes two bytes in the code
                // page counts twice.
                if (bytes.size() > field.Length)
                    context_.Raise(errFieldTooSmall);
            }
        }
        record.replace(field.Offset, bytes.size(), bytes);
    }
    // Each memo goes to the .dbt only now, and its pointer is the block number padded to 10
    // characters.
    for (const auto& [field, data] : memos)
        record.replace(field->Offset, MemoPointerLength,
                       QByteArray::number(qlonglong(writeMemo(data))).rightJustified(MemoPointerLength, ' '));
    return record;
}

void TDbaseFile::stampHeader() {
    const QDate today = QDate::currentDate();
    QByteArray stamp(3, '\0');
    // The year is stored in one byte as years since 1900, clamped to 0..255, followed by the month
    // and the day.
    stamp[0] = char(std::clamp(today.year() - 1900, 0, 255));
    stamp[1] = char(today.month());
    stamp[2] = char(today.day());
    // The date at bytes 1-3 and the record count at 4-7 go in one write.
    writeAt(file_, 1, stamp + littleEndian32(uint32_t(count_)));
}

int64_t TDbaseFile::Append(const TRow& row) {
    // Another writer may have added records since the header was read.
    file_.seek(4);
    // leftJustified pads a short read with NULs, so u32 always gets four bytes.
    count_ = u32(file_.read(4).leftJustified(4, '\0'), 0);
    if (count_ >= std::numeric_limits<uint32_t>::max())
        context_.Raise(errCannotAppend, QStringLiteral("The table '%1' is full.").arg(file_.fileName()));
    const QByteArray record = makeRecord(row);
    // The record goes in the slot after the last counted one, followed by the end mark, before the
    // count grows.
    writeAt(file_, headerLength_ + count_ * recordLength_, record + EndOfFile);
    ++count_;
    stampHeader();
    // The new count is also the 1-based number of the record just written.
    return count_;
}

qint64 TDbaseFile::recordPosition(int64_t number) {
    // Valid numbers run from 1 to count_ as last read by the header or by Append.
    if (number < 1 || number > count_)
        context_.Raise(errNoCurrentRecord);
    const qint64 pos = headerLength_ + (number - 1) * recordLength_;
    file_.seek(pos);
    // Reading the flag byte here lets Update and Delete refuse a record already deleted.
    if (file_.read(1) == QByteArray(1, Deleted))
        context_.Raise(errRecordDeleted);
    return pos;
}

void TDbaseFile::Update(int64_t number, const TRow& row) {
    // The position is checked before makeRecord runs, so an invalid number adds no memo blocks.
    const qint64 pos = recordPosition(number);
    writeAt(file_, pos, makeRecord(row));
    stampHeader();
}

void TDbaseFile::Delete(int64_t number) {
    // Delete builds no record, so it checks writability itself instead of through makeRecord.
    if (!writable_)
        context_.Raise(errReadOnly);
    // Only the flag byte changes; the record's data and the header's count stay as they were.
    writeAt(file_, recordPosition(number), QByteArray(1, Deleted));
    stampHeader();
}

}  // namespace plat::jet
