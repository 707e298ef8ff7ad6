#include "platform/db/export/XlsxSink.h"

#include "platform/db/export/SheetCells.h"
#include "platform/files/Folders.h"

#include <QFile>
#include <QRegularExpression>
#include <xlsxwriter.h>

namespace plat::db {
namespace {

// A text as a package holds it: characters XML cannot hold are written "_x000D_" (libxlsxwriter
// does that for the control characters, but cannot see past a NUL), so a text that itself
// holds such an escape has its "_" escaped ("_x005F_") to read back as written.
QByteArray packageText(const QString& text) {
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    if (!text.contains(QLatin1String("_x")) && !text.contains(QChar(0)))
        return text.toUtf8();
    QString escaped = text;
    escaped.replace(escape, QStringLiteral("_x005F_\\1"));
    escaped.replace(QChar(0), QLatin1String("_x0000_"));
    return escaped.toUtf8();
}

class TXlsxSink final : public TExportSink {
public:
    TXlsxSink(const QString& path, const QString& sheet)
        : path_(path), rows_({QStringLiteral("Excel 12.0"), LXW_ROW_MAX, LXW_COL_MAX}) {
        CheckSheetName(sheet);
        tmpdir_ = QFile::encodeName(GetTempPath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir_.data();
        book_.reset(workbook_new_opt(QFile::encodeName(path).constData(), &options));
        if (!book_)
            throw writeError(QStringLiteral("The workbook could not be made."));
        sheet_ = workbook_add_worksheet(book_.get(), sheet.toUtf8().constData());
        if (!sheet_)
            throw writeError(QStringLiteral("No temporary file could be made in \"%1\".").arg(GetTempPath()));
        date_ = workbook_add_format(book_.get());
        dateTime_ = workbook_add_format(book_.get());
        format_set_num_format(date_, "yyyy-mm-dd");
        format_set_num_format(dateTime_, "yyyy-mm-dd hh:mm:ss");
    }

    void Begin(const QList<TExportColumn>& columns) override { writeRow(rows_.Begin(columns)); }

    void Row(const QVariantList& values) override { writeRow(rows_.Row(values)); }

    void Finish() override {
        // The workbook is freed whether or not it could be written.
        const lxw_error error = workbook_close(book_.release());
        if (error != LXW_NO_ERROR)
            throw writeError(QString::fromUtf8(lxw_strerror(error)));
    }

private:
    EFileError writeError(const QString& why) const {
        return EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path_, why));
    }

    void writeRow(const QList<TSheetCell>& cells) {
        const auto row = static_cast<lxw_row_t>(rows_.SheetRow());
        for (int c = 0; c < cells.size(); ++c) {
            const TSheetCell& cell = cells[c];
            const auto column = static_cast<lxw_col_t>(c);
            lxw_error error = LXW_NO_ERROR;
            switch (cell.Kind) {
                case TSheetCell::TKind::Empty:
                    break;
                case TSheetCell::TKind::Text:
                    error = worksheet_write_string(sheet_, row, column, packageText(cell.Text).constData(), nullptr);
                    break;
                case TSheetCell::TKind::Boolean:
                    error = worksheet_write_boolean(sheet_, row, column, cell.Number != 0, nullptr);
                    break;
                case TSheetCell::TKind::Number:
                    error = worksheet_write_number(sheet_, row, column, cell.Number, nullptr);
                    break;
                case TSheetCell::TKind::Date:
                case TSheetCell::TKind::DateTime:
                    error = worksheet_write_number(sheet_, row, column, cell.Number,
                                                   cell.Kind == TSheetCell::TKind::Date ? date_ : dateTime_);
                    break;
            }
            if (error != LXW_NO_ERROR)
                throw writeError(QString::fromUtf8(lxw_strerror(error)));
        }
    }

    QString path_;
    TSheetRows rows_;
    QByteArray tmpdir_;
    // Freed unwritten when the sink goes unfinished.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> book_{nullptr, lxw_workbook_free};
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* dateTime_ = nullptr;
};

}  // namespace

std::unique_ptr<TExportSink> NewXlsxSink(const QString& path, const QString& sheet) {
    return std::make_unique<TXlsxSink>(path, sheet);
}

}  // namespace plat::db
