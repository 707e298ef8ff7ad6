/*
 * Appends and replaces rows of a text table by rereading its file, editing its text and saving it
 * whole, after handing the file to the undo log.
 */
#include "platform/jet/engine/isam/TextWriter.h"

#include "platform/jet/engine/isam/TextFile.h"

namespace plat::jet {

TTextWriter::TTextWriter(TEngineContext& context, QString folder, QString table, TConnect connect)
    : context_(context),
      folder_(std::move(folder)),
      table_(std::move(table)),
      connect_(std::move(connect)),
      undo_(context) {}

qsizetype TTextWriter::Append(const QList<TRow>& rows) {
    const TTextFile file(context_, folder_, table_, connect_);
    qsizetype count = 0;
    qsizetype pos = file.DataStart();
    // The rows already there are counted so the first added row's index can be returned.
    for (TTextRecord record; file.NextRecord(pos, record);)
        ++count;
    const QString lineBreak = file.LineBreak();
    QString text = file.Text();
    // A last line without a break would run into the first new row, so the file's own line break
    // is added first.
    if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r'))
        text += lineBreak;
    for (const TRow& row : rows)
        text += file.FormatRow(row) + lineBreak;
    // Every row is formatted before this, so a value FormatRow refuses raises with nothing
    // recorded or saved.
    undo_.BeforeChange({file.Path()});
    file.Save(text);
    return count;
}

void TTextWriter::Update(qsizetype index, const TRow& row) {
    const TTextFile file(context_, folder_, table_, connect_);
    qsizetype pos = file.DataStart();
    TTextRecord record;
    for (qsizetype i = 0; file.NextRecord(pos, record); ++i)
        if (i == index) {
            QString text = file.Text();
            // Only the record's own span is replaced; its line break and all other rows keep their
            // text.
            text.replace(record.Start, record.End - record.Start, file.FormatRow(row));
            undo_.BeforeChange({file.Path()});
            file.Save(text);
            return;
        }
    // Reached when index is negative or at or past the number of data rows.
    context_.Raise(errNoCurrentRecord);
}

}  // namespace plat::jet
