#pragma once
// The record types of Excel 97-2003 workbooks (BIFF8) that the export writes and the readers of
// the engine and the Excel stand-in read. A record is its type and data length (two bytes each, little-endian),
// then the data; data longer than MaxBiffRecordData goes on in CONTINUE records.
#include <QtGlobal>

namespace plat {

enum TBiffRecord : quint16 {
    rtFormula = 0x0006,
    rtEof = 0x000A,
    rtExternSheet = 0x0017,
    rtFilePass = 0x002F,
    rtDateMode = 0x0022,
    rtName = 0x0018,
    rtFont = 0x0031,
    rtContinue = 0x003C,
    rtWindow1 = 0x003D,
    rtCodePage = 0x0042,
    rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD,
    rtMulBlank = 0x00BE,
    rtXf = 0x00E0,
    rtRString = 0x00D6,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtExtSst = 0x00FF,
    rtDimension = 0x0200,
    rtBlank = 0x0201,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtBoolErr = 0x0205,
    rtString = 0x0207,
    rtWindow2 = 0x023E,
    rtRk = 0x027E,
    rtStyle = 0x0293,
    rtFormat = 0x041E,
    rtBof = 0x0809,
};

constexpr int MaxBiffRecordData = 8224;

// The BOF record's version and substream types.
constexpr quint16 BiffVersion8 = 0x0600;
constexpr quint16 WorkbookGlobalsSubstream = 0x0005;
constexpr quint16 WorksheetSubstream = 0x0010;

}  // namespace plat
