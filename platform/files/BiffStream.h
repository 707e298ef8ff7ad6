#pragma once
// Walking the records of an Excel 97-2003 workbook stream (see BiffRecords.h): what the engine's
// workbook reader and the Excel stand-in's header reader both read a workbook with.
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <algorithm>

namespace plat {

// A workbook stream that is damaged: a record or a string runs past its end. The message says
// what ("a record runs past the end of the workbook").
class EBiffDamaged : public Exception {
public:
    using Exception::Exception;
};

// A record's data with the CONTINUE records that go on with it, read as one run of bytes from
// the start; only the characters of a string start each continuing piece with their option
// byte again.
class TBiffData {
public:
    explicit TBiffData(QList<QByteArrayView> pieces) : pieces_(std::move(pieces)) {}

    bool AtEnd();
    quint8 U8();
    quint16 U16();
    quint32 U32();
    void Skip(qint64 count);
    // A string of two-byte length, an option byte and its characters, as records and the
    // shared-string table hold them; rich-text runs and phonetic data are passed over.
    QString String();
    // count characters after their option byte (one byte each, or two with its low bit);
    // extras: the option byte may announce rich-text runs and phonetic data, passed over.
    QString Characters(int count, quint8 options, bool extras = false);

private:
    void settle();

    QList<QByteArrayView> pieces_;
    qsizetype piece_ = 0, at_ = 0;
};

// The records of a workbook stream from a place in it. Reading past a record's data gives 0.
class TBiffRecords {
public:
    TBiffRecords(const QByteArray& stream, qsizetype at) : stream_(stream), next_(at) {}

    // Moves to the next record; false at the end of the stream.
    bool Next();
    // Moves to the next record of the substream whose BOF was read last, passing over the
    // substreams inside it (a chart of a sheet); false at its EOF or the end of the stream.
    bool NextOfSubstream();

    // The record's data and the CONTINUE records after it, which this passes.
    TBiffData Continued();
    // The record's data from a place in it, without what continues it.
    TBiffData From(int at) const { return TBiffData({Data.sliced(std::min<qsizetype>(at, Data.size()))}); }

    quint16 U16(int at) const;
    quint32 U32(int at) const;
    double F64(int at) const;
    quint8 U8(int at) const { return at < Data.size() ? static_cast<quint8>(Data[at]) : 0; }
    bool Holds(int bytes) const { return Data.size() >= bytes; }

    quint16 Type = 0;
    QByteArrayView Data;

private:
    const QByteArray& stream_;
    qsizetype next_;
    int depth_ = 0;  // substreams open inside the one being walked
};

}  // namespace plat
