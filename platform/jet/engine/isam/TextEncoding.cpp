/*
 * Maps Windows code page numbers to Qt string converters and back. UTF-8 and the two UTF-16 forms
 * use Qt's Unicode converters. Other numbers, except 1252, are looked up by name. A number with no
 * converter keeps none, and then Decode and Encode fall back to FromWin1252 and ToWin1252.
 * NumberOf and UserOem accept a number only when IsKnown holds for it. Encode checks by decoding
 * its output again that no character was replaced.
 */
#include "platform/jet/engine/isam/TextEncoding.h"

#include "platform/core/Codepage.h"
#include "platform/registry/Registry.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace plat::jet {

TCodePage::TCodePage(int number) : number_(number) {
    // Stateless converters keep nothing between calls, so copies can share them and Encode can
    // convert one character at a time. ConvertInitialBom decodes a leading byte-order mark to
    // U+FEFF instead of dropping it.
    constexpr auto decoding = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    constexpr auto encoding = QStringConverter::Flag::Stateless;
    if (number == Utf8 || number == Utf16 || number == Utf16BigEndian) {
        const auto unicode = number == Utf8    ? QStringConverter::Utf8
                             : number == Utf16 ? QStringConverter::Utf16LE
                                               : QStringConverter::Utf16BE;
        decoder_ = std::make_shared<QStringDecoder>(unicode, decoding);
        encoder_ = std::make_shared<QStringEncoder>(unicode, encoding);
    } else if (number > 0 && number != Ansi) {
        // 10000 is looked up as "macintosh", any other number as "cp" followed by it, e.g. 850 as
        // "cp850".
        const QByteArray name = number == 10000 ? QByteArray("macintosh") : "cp" + QByteArray::number(number);
        decoder_ = std::make_shared<QStringDecoder>(name.constData(), decoding);
        encoder_ = std::make_shared<QStringEncoder>(name.constData(), encoding);
        // Both converters are dropped together, so IsKnown is false and the text goes through
        // Windows-1252 in both directions.
        if (!decoder_->isValid() || !encoder_->isValid()) {
            decoder_.reset();
            encoder_.reset();
        }
    }
}

int TCodePage::NumberOf(const QString& name) {
    const QString word = name.trimmed().toUpper();
    if (word == "ANSI")
        return Ansi;
    if (word == "OEM")
        return Oem;
    if (word == "UNICODE")
        return Utf16;
    if (word == "UTF-8" || word == "UTF8")
        return Utf8;
    bool ok = false;
    const int number = word.toInt(&ok);
    // A number counts only if a converter exists for it, e.g. "850" gives 850 only when "cp850" is
    // known; "0" and negative numbers give 0.
    return ok && TCodePage(number).IsKnown() ? number : 0;
}

int TCodePage::UserOem() {
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // A registry failure lands in the catch below, so an unreadable store gives 437 as well.
        if (reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage") && reg.ValueExists("OEMCP")) {
            bool ok = false;
            const int number = reg.ReadString("OEMCP").trimmed().toInt(&ok);
            if (ok && number > 0 && TCodePage(number).IsKnown())
                return number;
        }
    } catch (const ERegistryException&) {
        // an unreadable store means the default
    }
    return Oem;
}

int TCodePage::OfByteOrderMark(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return Utf16;
    if (bytes.startsWith("\xFE\xFF"))
        return Utf16BigEndian;
    return 0;
}

bool TCodePage::IsKnown() const { return number_ == Ansi || decoder_; }

QString TCodePage::Decode(const QByteArray& bytes) const {
    return decoder_ ? decoder_->decode(bytes) : FromWin1252(bytes);
}

QByteArray TCodePage::Encode(const QString& text) const {
    if (!encoder_)
        return ToWin1252(text);
    const QByteArray whole = encoder_->encode(text);
    // The Unicode forms hold every character. For other pages the whole encoding is kept when
    // decoding it gives back the same text, proving nothing was replaced.
    if (number_ == Utf8 || number_ == Utf16 || number_ == Utf16BigEndian || Decode(whole) == text)
        return whole;
    // Some characters have no place in the code page: each of them becomes "?", whatever
    // substitute the converter would write.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded as one character, so a character outside the basic plane
        // becomes a single "?", not two.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const QByteArray bytes = encoder_->encode(character);
        out += Decode(bytes) == character ? bytes : QByteArray("?");
        i += length - 1;
    }
    return out;
}

}  // namespace plat::jet
