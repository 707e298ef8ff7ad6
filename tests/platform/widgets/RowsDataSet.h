#pragma once
// A dataset of generated rows for the widget tests: field N (the row's number), Name ("Row n"),
// Flag (odd rows) and Notes (a memo, under another name when NotesName says so), and Photo (a
// graphic blob) when Photos gives its bytes; values written are kept. It records the rows read
// by number, the way views read them.
#include "platform/db/DataSet.h"

#include <QMap>
#include <climits>
#include <functional>

class TRowsDataSet : public db::TDataSet {
public:
    explicit TRowsDataSet(int rows, bool writable = true) : rows_(rows), writable_(writable) {}
    ~TRowsDataSet() override { CloseQuietly(); }

    // The name of the memo field at the next open.
    QString NotesName = QStringLiteral("Notes");
    // The bytes of row n's Photo (from 0); without it there is no Photo field.
    std::function<QByteArray(int)> Photos;

    // Rows read by number since the last ForgetReads.
    int Reads = 0;
    int LowestRead = INT_MAX;
    int HighestRead = 0;
    void ForgetReads() {
        Reads = 0;
        LowestRead = INT_MAX;
        HighestRead = 0;
    }

protected:
    void InternalOpen() override {
        db::TFieldDefs& defs = MutableFieldDefs();
        defs.Clear();
        defs.Add(QStringLiteral("N"), db::ftInteger);
        defs.Add(QStringLiteral("Name"), db::ftString, 20);
        defs.Add(QStringLiteral("Flag"), db::ftBoolean);
        defs.Add(NotesName, db::ftMemo);
        if (Photos)
            defs.Add(QStringLiteral("Photo"), db::ftGraphic);
        pos_ = 0;
    }
    void InternalClose() override {}
    bool InternalIsEmpty() const override { return rows_ == 0; }
    void InternalFirst() override { pos_ = 0; }
    void InternalLast() override { pos_ = std::max(rows_ - 1, 0); }
    int InternalMoveBy(int distance) override {
        const int target = std::clamp(pos_ + distance, 0, std::max(rows_ - 1, 0));
        const int moved = target - pos_;
        pos_ = target;
        return moved;
    }
    int InternalRecordCount() const override { return rows_; }
    int InternalRecNo() const override { return pos_ + 1; }
    plat::Variant InternalValue(int field) const override { return value(pos_, field); }
    plat::Variant InternalRecordValue(int recNo, int field) override {
        ++Reads;
        LowestRead = std::min(LowestRead, recNo);
        HighestRead = std::max(HighestRead, recNo);
        return value(recNo - 1, field);
    }
    QByteArray InternalBookmark() const override { return QByteArray::number(pos_); }
    void InternalGotoBookmark(const QByteArray& bookmark) override { pos_ = bookmark.toInt(); }
    bool InternalBookmarkValid(const QByteArray& bookmark) const override {
        bool ok = false;
        const int at = bookmark.toInt(&ok);
        return ok && at >= 0 && at < rows_;
    }
    void InternalPost(bool inserting, const QList<std::pair<int, plat::Variant>>& values) override {
        if (inserting)
            pos_ = rows_++;
        for (const auto& [field, v] : values)
            written_[{pos_, field}] = v;
    }
    void InternalDelete() override {
        --rows_;
        pos_ = std::clamp(pos_, 0, std::max(rows_ - 1, 0));
    }
    bool InternalLocate(const QList<db::TField*>&, const QList<plat::Variant>&, db::TLocateOptions, bool) override {
        return false;
    }
    void InternalRefresh() override {}
    bool InternalCanModify() const override { return writable_; }

private:
    plat::Variant value(int row, int field) const {
        if (const auto it = written_.find({row, field}); it != written_.end())
            return *it;
        switch (field) {
        case 0: return plat::Variant(int32_t(row + 1));
        case 1: return plat::Variant(QStringLiteral("Row %1").arg(row + 1));
        case 2: return plat::Variant(row % 2 == 0);
        case 4: return db::BytesToVariant(Photos(row));
        default: return plat::Variant(QStringLiteral("Notes of row %1").arg(row + 1));
        }
    }

    int rows_;
    bool writable_;
    int pos_ = 0;
    QMap<std::pair<int, int>, plat::Variant> written_;
};
