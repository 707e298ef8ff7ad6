#pragma once
// The "Workbook" stream of an Excel 97-2003 file, read out of its compound file through libgsf:
// what the engine's workbook reader and the Excel stand-in's header reader both start from.
#include <QByteArray>
#include <QString>
#include <functional>

namespace plat {

struct TWorkbookStream {
    enum TOutcome {
        Read,         // Bytes holds the stream
        CannotOpen,   // the file cannot be opened
        NotCompound,  // no readable compound file
        Older,        // a workbook older than Excel 97 ("Book")
        Encrypted,    // an encrypted package
        NoWorkbook,   // a compound file without a workbook
        CutShort,     // the stream could not be read to its end
    };
    TOutcome Outcome = CannotOpen;
    QByteArray Bytes;
};

// `checkSize` sees the stream's size before any of it is read and may throw to refuse it.
TWorkbookStream ReadWorkbookStream(const QString& file, const std::function<void(qint64)>& checkSize = {});

}  // namespace plat
