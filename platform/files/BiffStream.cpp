#include "platform/files/BiffStream.h"

#include "platform/files/BiffRecords.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

quint16 readU16(const char* p) { return static_cast<quint8>(p[0]) | (static_cast<quint8>(p[1]) << 8); }

}  // namespace

bool TBiffData::AtEnd() {
    settle();
    return piece_ >= pieces_.size();
}

quint8 TBiffData::U8() {
    settle();
    if (piece_ >= pieces_.size())
        throw EBiffDamaged(QStringLiteral("a record is shorter than its content"));
    return static_cast<quint8>(pieces_[piece_][at_++]);
}

quint16 TBiffData::U16() {
    const quint16 low = U8();
    return low | quint16(U8() << 8);
}

quint32 TBiffData::U32() {
    const quint32 low = U16();
    return low | (quint32(U16()) << 16);
}

void TBiffData::Skip(qint64 count) {
    while (count > 0) {
        settle();
        if (piece_ >= pieces_.size())
            throw EBiffDamaged(QStringLiteral("a record is shorter than its content"));
        const qint64 step = std::min<qint64>(count, pieces_[piece_].size() - at_);
        at_ += step;
        count -= step;
    }
}

QString TBiffData::String() {
    const quint16 count = U16();
    return Characters(count, U8(), true);
}

QString TBiffData::Characters(int count, quint8 options, bool extras) {
    const quint16 runs = extras && (options & 0x08) ? U16() : 0;
    const quint32 phonetic = extras && (options & 0x04) ? U32() : 0;
    QString text;
    text.reserve(count);
    bool wide = options & 0x01;
    while (text.size() < count) {
        if (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
            // The characters go on in the next piece, which says again whether they are wide.
            if (++piece_ >= pieces_.size())
                break;
            at_ = 0;
            if (pieces_[piece_].isEmpty())
                continue;
            wide = static_cast<quint8>(pieces_[piece_][at_++]) & 0x01;
            continue;
        }
        if (piece_ >= pieces_.size())
            break;
        const QByteArrayView piece = pieces_[piece_];
        if (wide) {
            if (at_ + 2 > piece.size())
                throw EBiffDamaged(QStringLiteral("a string is cut in the middle of a character"));
            text += QChar(readU16(piece.data() + at_));
            at_ += 2;
        } else {
            text += QChar(static_cast<quint8>(piece[at_++]));
        }
    }
    if (text.size() < count)
        throw EBiffDamaged(QStringLiteral("a string is shorter than its length"));
    Skip(qint64(runs) * 4 + phonetic);
    return text;
}

void TBiffData::settle() {
    while (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
        ++piece_;
        at_ = 0;
    }
}

bool TBiffRecords::Next() {
    if (next_ + 4 > stream_.size())
        return false;
    Type = readU16(stream_.constData() + next_);
    const quint16 size = readU16(stream_.constData() + next_ + 2);
    if (next_ + 4 + size > stream_.size())
        throw EBiffDamaged(QStringLiteral("a record runs past the end of the workbook"));
    Data = QByteArrayView(stream_.constData() + next_ + 4, size);
    next_ += 4 + size;
    return true;
}

bool TBiffRecords::NextOfSubstream() {
    while (Next()) {
        if (Type == rtBof) {
            ++depth_;
        } else if (Type == rtEof) {
            if (depth_ == 0)
                return false;
            --depth_;
        } else if (depth_ == 0) {
            return true;
        }
    }
    return false;
}

TBiffData TBiffRecords::Continued() {
    QList<QByteArrayView> pieces{Data};
    while (next_ + 4 <= stream_.size() && readU16(stream_.constData() + next_) == rtContinue) {
        const quint16 type = Type;
        Next();
        pieces << Data;
        Type = type;
    }
    return TBiffData(std::move(pieces));
}

quint16 TBiffRecords::U16(int at) const { return at + 2 <= Data.size() ? readU16(Data.data() + at) : 0; }

quint32 TBiffRecords::U32(int at) const {
    return at + 4 <= Data.size() ? U16(at) | (quint32(U16(at + 2)) << 16) : 0;
}

double TBiffRecords::F64(int at) const {
    double value = 0;
    if (at + 8 <= Data.size())
        std::memcpy(&value, Data.data() + at, sizeof value);
    return value;
}

}  // namespace plat
