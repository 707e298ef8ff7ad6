// The record walker of workbook streams: strings that go on in CONTINUE records, substreams
// inside a sheet, and records or strings that run past their end.
#include "platform/files/BiffRecords.h"
#include "platform/files/BiffStream.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

QByteArray u16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); }

QByteArray record(quint16 type, const QByteArray& data) { return u16(type) + u16(quint16(data.size())) + data; }

}  // namespace

TEST(BiffStream, StringsGoOnInContinueRecordsThatSayAgainHowWideTheyAre) {
    // A FORMAT record whose code of five characters starts narrow ("ab") and goes on wide ("€$z").
    const QByteArray stream = record(rtFormat, u16(164) + u16(5) + '\0' + "ab") +
                              record(rtContinue, QByteArray("\x01\xAC\x20\x24\x00\x7A\x00", 7)) + record(rtEof, {});
    TBiffRecords records(stream, 0);
    ASSERT_TRUE(records.Next());
    EXPECT_EQ(records.U16(0), 164);
    TBiffData data = records.Continued();
    data.Skip(2);
    EXPECT_EQ(data.String(), QString::fromUtf8("ab€$z"));
    EXPECT_TRUE(data.AtEnd());
    // The walk goes on after the CONTINUE record.
    ASSERT_TRUE(records.Next());
    EXPECT_EQ(records.Type, rtEof);
    EXPECT_FALSE(records.Next());
}

TEST(BiffStream, ASubstreamIsWalkedWithoutTheSubstreamsInsideIt) {
    const QByteArray bof = record(rtBof, u16(BiffVersion8) + u16(WorksheetSubstream));
    const QByteArray stream = bof + record(rtNumber, u16(1)) + bof + record(rtNumber, u16(2)) + record(rtEof, {}) +
                              record(rtNumber, u16(3)) + record(rtEof, {}) + record(rtNumber, u16(4));
    TBiffRecords records(stream, 0);
    ASSERT_TRUE(records.Next());
    QList<int> rows;
    while (records.NextOfSubstream())
        rows << records.U16(0);
    EXPECT_EQ(rows, QList<int>({1, 3}));
}

TEST(BiffStream, WhatRunsPastItsEndIsDamage) {
    struct Case {
        const char* What;
        QByteArray Stream;
    };
    const Case cases[] = {
        {"a record longer than the stream", u16(rtNumber) + u16(20) + "short"},
        {"a string longer than its record", record(rtLabel, u16(9) + '\0' + "abc")},
        {"a wide character cut in two", record(rtLabel, u16(2) + '\1' + QByteArray("a\0b", 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_THROW(
            {
                TBiffRecords records(c.Stream, 0);
                while (records.Next())
                    records.Continued().String();
            },
            EBiffDamaged);
    }
}
