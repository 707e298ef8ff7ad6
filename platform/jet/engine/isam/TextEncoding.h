#pragma once
// Code pages of outside files (text files, dBase tables), by their Windows numbers.
#include <QByteArray>
#include <QString>
#include <memory>

class QStringDecoder;
class QStringEncoder;

namespace plat::jet {

class TCodePage {
public:
    static constexpr int Ansi = 1252;
    static constexpr int Oem = 437;
    static constexpr int Utf8 = 65001;
    static constexpr int Utf16 = 1200;  // little-endian, as "UNICODE" files are
    static constexpr int Utf16BigEndian = 1201;

    // The user's OEM code page, as the system keeps it (value "OEMCP" of
    // "\SYSTEM\CurrentControlSet\Control\Nls\CodePage"); 437 when it names none known.
    static int UserOem();

    // The code page a byte-order mark at the start of the bytes names, else 0.
    static int OfByteOrderMark(const QByteArray& bytes);

    // An unknown number is kept; IsKnown() then says false and the text reads as Windows-1252.
    explicit TCodePage(int number = Ansi);

    // The code page a connect text or schema.ini names: "ANSI", "OEM", "UNICODE", "UTF-8" or
    // a number; 0 for anything else.
    static int NumberOf(const QString& name);

    int Number() const { return number_; }
    bool IsKnown() const;
    // A byte-order mark at the start is kept as U+FEFF.
    QString Decode(const QByteArray& bytes) const;
    // Characters the code page cannot hold become "?".
    QByteArray Encode(const QString& text) const;

private:
    int number_;
    // The converters of code pages other than Windows-1252 (shared by copies).
    std::shared_ptr<QStringDecoder> decoder_;
    std::shared_ptr<QStringEncoder> encoder_;
};

}  // namespace plat::jet
