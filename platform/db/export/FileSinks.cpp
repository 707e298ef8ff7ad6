// The file formats written here: "Text" (CSV with a header line, as the engine's text tables
// read it), "dBase 5.0" (a .dbf table with its .dbt memo file) and "HTML Import" (an HTML
// table). Each writes through a buffer and fails at the first write the disk refuses.
#include "platform/datetime/DateText.h"
#include "platform/datetime/DateTime.h"
#include "platform/db/export/Export.h"
#include "platform/files/DelimitedText.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QStringConverter>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <iterator>

namespace plat::db {
namespace {

// The buffer is written out once it reaches 65536 bytes, so a disk error may surface on a later
// Write or at Close rather than on the call that caused it.
constexpr qsizetype FlushSize = 1 << 16;

// A file written from the start, through a buffer.
class TOutFile {
public:
    // Truncate empties any file already under this path. A failed open raises here, so a sink for
    // an unwritable path fails at construction.
    explicit TOutFile(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail();
    }
    void Write(const QByteArray& bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= FlushSize)
            Flush();
    }
    void Flush() {
        // A short write counts as a failure. The buffer is cleared only after a full write, and
        // file_.flush then pushes QFile's own buffer to the system.
        if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
            fail();
        buffer_.clear();
        if (!file_.flush())
            fail();
    }
    // Buffered bytes are flushed first so that they land before pos is overwritten. The seek back
    // to the end lets later Writes keep appending. dBase uses this to patch header fields that are
    // known only after the last row.
    void WriteAt(qint64 pos, const QByteArray& bytes) {
        Flush();
        const qint64 end = file_.pos();
        if (!file_.seek(pos) || file_.write(bytes) != bytes.size() || !file_.seek(end))
            fail();
    }
    // Counts bytes still in the buffer as well as those already written.
    qint64 Size() const { return file_.pos() + buffer_.size(); }
    void Close() {
        Flush();
        file_.close();
        // close() writes out what QFile still held, so its error is checked only afterwards.
        if (file_.error() != QFileDevice::NoError)
            fail();
    }

private:
    [[noreturn]] void fail() const {
        throw Exception(QStringLiteral("The export file cannot be written: %1.").arg(file_.errorString()));
    }
    QFile file_;
    QByteArray buffer_;
};

// Dates in the user's format, as the engine's readers take them.
QString dateText(const QVariant& value, const TFormatSettings& settings) {
    // Goes through the engine's date type so the text matches the user's settings exactly as the
    // engine's readers parse it.
    return DateTimeToStr(FromQDateTime(value.toDateTime()), settings);
}

// ---- Text ---------------------------------------------------------------------------------

// UTF-8 with its byte-order mark (which the engine's reader and spreadsheet programs take as
// the code page), CR LF line breaks, text fields always quoted, Null as an empty field, dates
// in the user's date format. Each line is made in one reused buffer: a table's values go into
// it as they stand, numbers and dates formatted straight into its bytes.
class TTextSink : public TExportSink {
public:
    explicit TTextSink(const QString& path) : out_(path) {}

    void Begin(const QList<TExportColumn>& columns) override {
        columns_ = columns;
        QStringList names;
        for (const TExportColumn& column : columns)
            names << DelimitedField(column.Name, ',', true);
        // The header names are always quoted, like text fields, and the line is preceded by the
        // UTF-8 byte-order mark.
        out_.Write("\xEF\xBB\xBF" + names.join(',').toUtf8() + "\r\n");
    }

    // Converting each QVariant to the engine's Variant lets both entry points share RowOfValues
    // and write the same bytes. A value missing at the end of the list comes back from value() as
    // an invalid QVariant.
    void Row(const QVariantList& values) override {
        given_.resize(size_t(columns_.size()));
        for (qsizetype i = 0; i < columns_.size(); ++i)
            given_[size_t(i)] = ExportVariant(values.value(i), columns_[i].Kind, columns_[i].Exact);
        RowOfValues(given_);
    }

    bool RowOfValues(const std::vector<Variant>& values) override {
        line_.clear();
        for (qsizetype i = 0; i < columns_.size(); ++i) {
            // The comma is written before the null check, so a null still leaves its place between
            // commas.
            if (i > 0)
                line_ += ',';
            const Variant& value = values[size_t(i)];
            // A null leaves the field empty and unquoted, which keeps it apart from an empty text,
            // written as "".
            if (value.Type() == VT_EMPTY || value.Type() == VT_NULL)
                continue;
            switch (columns_[i].Kind) {
                case TExportKind::Integer:
                    appendWhole(value.ToInt64());
                    break;
                case TExportKind::Double:
                    // An exact column's whole numbers and number texts are written digit for digit.
                    if (columns_[i].Exact && value.Type() == VT_I8) {
                        appendWhole(value.ToInt64());
                        break;
                    }
                    // A number text of an exact column holds only ASCII characters of a number, so
                    // Latin-1 keeps it byte for byte.
                    if (columns_[i].Exact && value.Type() == VT_BSTR) {
                        line_ += VarToStr(value).toLatin1();
                        break;
                    }
                    AppendDelimitedNumber(line_, value.ToDouble());
                    break;
                case TExportKind::Currency:
                    AppendDelimitedNumber(line_, value.ToDouble());
                    break;
                case TExportKind::Boolean:
                    // Written as True and False; the HTML sink writes TRUE and FALSE.
                    line_ += value.ToBool() ? "True" : "False";
                    break;
                case TExportKind::Date:
                case TExportKind::DateTime:
                    dates_.AppendTo(line_, value.ToDateTime());
                    break;
                case TExportKind::Blob:
                    // The bytes are written as lowercase hex in quotes, so bytes 0x01 0xAB become
                    // "01ab".
                    appendQuoted(QString::fromLatin1(ExportValue(value, TExportKind::Blob).toByteArray().toHex()));
                    break;
                case TExportKind::Text:
                case TExportKind::Memo:
                    appendQuoted(VarToStr(value));
                    break;
            }
        }
        line_ += "\r\n";
        out_.Write(line_);
        return true;
    }

    void Finish() override { out_.Close(); }

private:
    void appendWhole(int64_t number) {
        // 24 bytes leave room for the longest int64, "-9223372036854775808" (20 characters).
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number);
        line_.append(digits, end.ptr - digits);
    }

    // In double quotes, each quote inside doubled (as DelimitedField quotes), in UTF-8.
    void appendQuoted(QStringView text) {
        line_ += '"';
        const qsizetype start = line_.size();
        // One UTF-16 unit never takes more than 3 UTF-8 bytes (a surrogate pair takes 4 bytes for
        // its 2 units), so this room is enough; the next lines trim it to what was written.
        line_.resize(start + text.size() * 3);
        char* end = utf8_.appendToBuffer(line_.data() + start, text);
        line_.resize(end - line_.constData());
        // The stateless encoder flags a lone surrogate; the field is then encoded again by toUtf8,
        // which replaces it.
        if (utf8_.hasError()) {
            // A lone surrogate: written as QString writes it ("?").
            utf8_.resetState();
            line_.resize(start);
            line_ += text.toUtf8();
        }
        // Only this field's bytes, from start, are scanned. For example, a"b becomes "a""b" once
        // the outer quotes are added.
        if (std::memchr(line_.constData() + start, '"', size_t(line_.size() - start))) {
            QByteArray doubled = line_.mid(start).replace('"', "\"\"");
            line_.resize(start);
            line_ += doubled;
        }
        line_ += '"';
    }

    TOutFile out_;
    QList<TExportColumn> columns_;
    std::vector<Variant> given_;
    QByteArray line_;
    // Stateless, so no half of a surrogate pair is carried from one field into the next.
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    TDateTimeText dates_;
};

// ---- dBase ---------------------------------------------------------------------------------

constexpr int MemoBlock = 512;
// A C field's length is stored in one byte of its descriptor, and 254 fits.
constexpr int TextWidth = 254;

// dBase header and memo numbers are little-endian.
QByteArray le32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(uint16_t value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The Windows code pages a dBase table's language driver byte names (as dBase, Jet and other
// programs read it), in the order they are tried for a table's text: Windows-1252 first.
struct TDbasePage {
    const char* Name;
    char Driver;
};
// Index 0 is the page each table starts in, and the others are tried in this order by encoded().
constexpr TDbasePage DbasePages[] = {{"windows-1252", 0x03}, {"windows-1250", char(0xC8)}, {"windows-1251", char(0xC9)},
                                     {"windows-1253", char(0xCB)}, {"windows-1254", char(0xCA)}, {"windows-1257", char(0xCC)},
                                     {"windows-1255", 0x7D}, {"windows-1256", 0x7E}, {"windows-874", 0x7C}};

// A dBase table keeps its text in one code page, named by the language driver byte of its
// header. Texts of ASCII alone read the same in all of them, so the page is chosen by the first
// text that holds anything else: Windows-1252 when it holds that text, else the first of the
// pages above that does. A later text with a character that page lacks cannot be held.
class TDbaseSink : public TExportSink {
public:
    // The .dbf file is opened here; the memo file is opened only in Begin, and only when a Memo or
    // Blob column needs it.
    TDbaseSink(const QString& path, const QString& memoPath) : out_(path), memoPath_(memoPath) { usePage(0); }

    void Begin(const QList<TExportColumn>& columns) override {
        if (columns.size() > 255)
            throw EExportLimit(QStringLiteral("A dBase table holds at most 255 fields; the table has %1.")
                                   .arg(columns.size()));
        columns_ = columns;
        QSet<QByteArray> used;
        QByteArray descriptors;
        // Starts at 1 for the byte that Row writes in front of each record's fields.
        int recordLength = 1;
        bool memos = false;
        for (const TExportColumn& column : columns) {
            Field field;
            switch (column.Kind) {
                case TExportKind::Integer:
                    field = {'N', 20, 0};
                    break;
                case TExportKind::Double:
                case TExportKind::Currency:
                    // Four decimals in 20 characters, so 12.5 is written as "12.5000",
                    // right-justified.
                    field = {'N', 20, 4};
                    break;
                case TExportKind::Boolean:
                    field = {'L', 1, 0};
                    break;
                case TExportKind::Date:
                case TExportKind::DateTime:
                    field = {'D', 8, 0};
                    break;
                case TExportKind::Memo:
                    field = {'M', 10, 0};
                    break;
                case TExportKind::Blob:
                    field = {'B', 10, 0};
                    break;
                case TExportKind::Text:
                    field = {'C', TextWidth, 0};
                    break;
            }
            memos = memos || field.Type == 'M' || field.Type == 'B';
            fields_ << field;
            descriptors += descriptor(fieldName(column.Name, used), field);
            recordLength += field.Length;
        }
        recordLength_ = recordLength;
        // 32 bytes of header, 32 per field, and one 0x0D terminator; three fields give 129.
        headerLength_ = 32 + int(descriptors.size()) + 1;
        QByteArray header(32, '\0');
        header[0] = char(memos ? 0x8B : 0x03);
        const QDate today = QDate::currentDate();
        // The date of the last update is stored as the year minus 1900, then the month and the
        // day.
        header[1] = char(today.year() - 1900);
        header[2] = char(today.month());
        header[3] = char(today.day());
        // The record count (offset 4) and the driver byte (offset 29) stay zero here. Finish
        // writes them, since both are known only after the last row.
        header.replace(8, 2, le16(uint16_t(headerLength_)));
        header.replace(10, 2, le16(uint16_t(recordLength_)));
        out_.Write(header + descriptors + '\x0D');
        if (memos) {
            // Block 0 is the memo header, holding the block size at offset 20; Finish writes the
            // next free block at offset 0. Data therefore starts at block 1.
            memo_.emplace(memoPath_);
            QByteArray head(MemoBlock, '\0');
            head.replace(20, 2, le16(MemoBlock));
            memo_->Write(head);
            nextBlock_ = 1;
        }
        record_.reserve(recordLength_);
    }

    void Row(const QVariantList& values) override {
        // The header keeps the record count in 32 bits.
        if (count_ >= std::numeric_limits<uint32_t>::max())
            throw EExportLimit(QStringLiteral("A dBase table holds at most %1 records.").arg(count_));
        // The leading space is the one byte recordLength counts beyond the fields.
        record_ = QByteArray(1, ' ');
        for (qsizetype i = 0; i < fields_.size(); ++i)
            record_ += cell(i, values.value(i));
        out_.Write(record_);
        ++count_;
    }

    void Finish() override {
        // 0x1A closes the record area before the header fields are patched.
        out_.Write(QByteArray(1, '\x1A'));
        out_.WriteAt(4, le32(uint32_t(count_)));
        // The driver byte names the page that encoded() settled on, which may have changed during
        // the rows.
        out_.WriteAt(29, QByteArray(1, DbasePages[page_].Driver));
        out_.Close();
        if (memo_) {
            memo_->WriteAt(0, le32(uint32_t(nextBlock_)));
            memo_->Close();
        }
    }

private:
    struct Field {
        char Type;
        int Length;
        int Decimals;
    };

    // Up to ten characters of letters, digits and "_", unique in the table.
    static QByteArray fieldName(const QString& name, QSet<QByteArray>& used) {
        // Non-ASCII letters become "_". For example, "order date" becomes ORDER_DATE and "2nd"
        // becomes F2ND; an empty name becomes F.
        QByteArray base;
        for (const QChar c : name) {
            if (base.size() == 10)
                break;
            base += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.toUpper().unicode()) : '_';
        }
        if (base.isEmpty() || !QChar::isLetter(uchar(base[0])))
            base = ("F" + base).left(10);
        QByteArray unique = base;
        // A taken name gets a number in place of its last characters: a second ORDER_DATE becomes
        // ORDER_DAT1, then ORDER_DAT2.
        for (int n = 1; used.contains(unique); ++n) {
            const QByteArray suffix = QByteArray::number(n);
            unique = base.left(10 - suffix.size()) + suffix;
        }
        used.insert(unique);
        return unique;
    }

    static QByteArray descriptor(const QByteArray& name, const Field& field) {
        QByteArray d(32, '\0');
        // The name is zero-padded in the first 11 bytes; the type, length and decimals sit at
        // offsets 11, 16 and 17.
        d.replace(0, name.size(), name);
        d[11] = field.Type;
        d[16] = char(field.Length);
        d[17] = char(field.Decimals);
        return d;
    }

    // The encoder and decoder always change together, so encodedIn can check the round trip.
    void usePage(qsizetype page) {
        page_ = page;
        encoder_ = QStringEncoder(DbasePages[page].Name);
        decoder_ = QStringDecoder(DbasePages[page].Name);
    }

    QByteArray encodedIn(const QString& text) {
        QByteArray bytes = encoder_.encode(text);
        // Text counts as held only if it decodes back unchanged and the encoder reported no error;
        // a null QByteArray means not held.
        return decoder_.decode(bytes) == text && !encoder_.hasError() ? bytes : QByteArray();
    }

    QByteArray encoded(qsizetype column, const QString& text) {
        QByteArray bytes = encodedIn(text);
        // Until a non-ASCII text has been written, a text the page cannot hold tries the other
        // pages in order. If none holds it, the table returns to page 0 and the text is refused
        // below. For example, "Żółw" moves the table to windows-1250; a later "Ж" is then refused.
        if (bytes.isNull() && !pageFixed_) {
            for (qsizetype page = 1; page < qsizetype(std::size(DbasePages)) && bytes.isNull(); ++page) {
                usePage(page);
                bytes = encodedIn(text);
            }
            if (bytes.isNull())
                usePage(0);
        }
        if (!bytes.isNull() && !pageFixed_)
            pageFixed_ = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80; });
        if (bytes.isNull())
            throw EExportLimit(QStringLiteral("Row %1, field '%2': the text holds characters that a dBase table "
                                              "cannot hold.")
                                   .arg(count_ + 1)
                                   .arg(columns_[column].Name));
        return bytes;
    }

    QByteArray cell(qsizetype column, const QVariant& value) {
        const Field& field = fields_[column];
        // A null fills the field's width with spaces, so each record keeps recordLength bytes.
        if (value.isNull())
            return QByteArray(field.Length, ' ');
        QByteArray text;
        switch (field.Type) {
            case 'N': {
                // Written with the decimals the field declares, as readers take them.
                const bool integer = columns_[column].Kind == TExportKind::Integer;
                const double number = integer ? 0 : value.toDouble();
                text = integer ? QByteArray::number(value.toLongLong()) : QByteArray::number(number, 'f', field.Decimals);
                // A tiny negative such as -0.00001 rounds to "-0.0000"; the sign is dropped.
                if (text.startsWith('-') && text.toDouble() == 0)
                    text.remove(0, 1);  // -0.0000
                // NaN, infinity or more than 20 characters are refused. For example, 1e16 needs 17
                // digits plus ".0000", which is 22 characters.
                if (text.size() > field.Length || !std::isfinite(number))
                    throw EExportLimit(QStringLiteral("Row %1, field '%2': the number %3 does not fit a dBase "
                                                      "field.")
                                           .arg(count_ + 1)
                                           .arg(columns_[column].Name,
                                                integer ? QString::fromLatin1(text) : QString::number(number)));
                return text.rightJustified(field.Length, ' ');
            }
            case 'L':
                return value.toBool() ? "T" : "F";
            case 'D': {
                const QDate date = value.toDateTime().date();
                // Years outside 1 to 9999 cannot be written in eight digits, so they are written
                // as a blank date.
                if (date.year() < 1 || date.year() > 9999)
                    return QByteArray(field.Length, ' ');
                return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            }
            case 'M':
            case 'B': {
                // Memo text is encoded in the table's page; blob bytes are stored as they are. An
                // empty value gets a blank block number instead of a memo.
                const QByteArray data = field.Type == 'M' ? encoded(column, value.toString()) : value.toByteArray();
                if (data.isEmpty())
                    return QByteArray(field.Length, ' ');
                // The field holds the memo's first block number, right-justified in 10 characters.
                return QByteArray::number(qlonglong(writeMemo(data))).rightJustified(field.Length, ' ');
            }
            default:
                text = encoded(column, value.toString());
                if (text.size() > field.Length)
                    throw EExportLimit(QStringLiteral("Row %1, field '%2': a dBase text field holds at most %3 "
                                                      "characters; the value has %4.")
                                           .arg(count_ + 1)
                                           .arg(columns_[column].Name)
                                           .arg(field.Length)
                                           .arg(text.size()));
                // The pages in DbasePages use one byte per character, so the byte limit is also
                // the character limit; the value is padded with spaces on the right.
                return text.leftJustified(field.Length, ' ');
        }
    }

    // A dBase IV memo: its signature and length in front, padded to whole blocks.
    int64_t writeMemo(const QByteArray& data) {
        // The 8-byte head counts itself in the length. For example, 1000 data bytes give 1008,
        // which take 2 blocks (1024 bytes, zero-padded); the memo starts at nextBlock_, which then
        // moves on by 2.
        QByteArray block = QByteArray("\xFF\xFF\x08\x00", 4) + le32(uint32_t(data.size() + 8)) + data;
        const qsizetype blocks = (block.size() + MemoBlock - 1) / MemoBlock;
        block.resize(blocks * MemoBlock, '\0');
        const int64_t at = nextBlock_;
        // The header's next-free-block number is 32 bits.
        if (at + blocks > std::numeric_limits<uint32_t>::max())
            throw EExportLimit(QStringLiteral("The memo file of the dBase table is full."));
        memo_->Write(block);
        nextBlock_ += blocks;
        return at;
    }

    TOutFile out_;
    QString memoPath_;
    std::optional<TOutFile> memo_;
    QStringEncoder encoder_;
    QStringDecoder decoder_;
    qsizetype page_ = 0;
    bool pageFixed_ = false;  // a text outside ASCII was written in the page
    QList<TExportColumn> columns_;
    QList<Field> fields_;
    int headerLength_ = 0, recordLength_ = 0;
    int64_t count_ = 0;
    int64_t nextBlock_ = 1;
    QByteArray record_;
};

// ---- HTML ----------------------------------------------------------------------------------

// Every text escaped; line breaks inside a value as <br>.
QString escaped(const QString& text) {
    // CR LF is replaced first, so it becomes one <br>; replacing \n first would leave a stray \r
    // before it.
    return text.toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace('\n', QStringLiteral("<br>"));
}

// Writes the page head and header row in Begin, one <tr> per row, and the closing tags in Finish,
// all in UTF-8 as the meta tag declares.
class THtmlSink : public TExportSink {
public:
    THtmlSink(const QString& path, const QString& caption) : out_(path), caption_(caption) {}

    void Begin(const QList<TExportColumn>& columns) override {
        columns_ = columns;
        // The caption is used as both the page title and the table caption.
        QString head = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
                                      "</head>\r\n<body>\r\n<table border=\"1\">\r\n<caption>%1</caption>\r\n<tr>")
                           .arg(escaped(caption_));
        for (const TExportColumn& column : columns)
            head += QStringLiteral("<th>%1</th>").arg(escaped(column.Name));
        out_.Write((head + QStringLiteral("</tr>\r\n")).toUtf8());
    }

    void Row(const QVariantList& values) override {
        QString line = QStringLiteral("<tr>");
        for (qsizetype i = 0; i < columns_.size(); ++i) {
            const QVariant value = values.value(i);
            QString text;
            // A null gives an empty cell.
            if (!value.isNull()) {
                switch (columns_[i].Kind) {
                    case TExportKind::Integer:
                        text = QString::number(value.toLongLong());
                        break;
                    case TExportKind::Double:
                    case TExportKind::Currency:
                        text = DelimitedNumber(value.toDouble());
                        break;
                    case TExportKind::Boolean:
                        text = value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                        break;
                    case TExportKind::Date:
                    case TExportKind::DateTime:
                        // Dates use the system's format settings, read once when the sink is made.
                        text = dateText(value, dates_);
                        break;
                    case TExportKind::Blob:
                        text = QString::fromLatin1(value.toByteArray().toHex());
                        break;
                    case TExportKind::Text:
                    case TExportKind::Memo:
                        text = value.toString();
                        break;
                }
            }
            line += QStringLiteral("<td>%1</td>").arg(escaped(text));
        }
        out_.Write((line + QStringLiteral("</tr>\r\n")).toUtf8());
    }

    void Finish() override {
        out_.Write("</table>\r\n</body>\r\n</html>\r\n");
        out_.Close();
    }

private:
    TOutFile out_;
    QString caption_;
    QList<TExportColumn> columns_;
    TFormatSettings dates_ = SystemFormatSettings();
};

}  // namespace

// Each sink opens its file when it is constructed, so an unwritable path raises from these calls
// before Begin.
std::unique_ptr<TExportSink> NewTextSink(const QString& path) { return std::make_unique<TTextSink>(path); }

std::unique_ptr<TExportSink> NewDbaseSink(const QString& path, const QString& memoPath) {
    return std::make_unique<TDbaseSink>(path, memoPath);
}

std::unique_ptr<TExportSink> NewHtmlSink(const QString& path, const QString& caption) {
    return std::make_unique<THtmlSink>(path, caption);
}

}  // namespace plat::db
