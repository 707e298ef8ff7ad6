#include "platform/files/DelimitedText.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace plat {

QString DelimitedNumber(double number) {
    QByteArray line;
    AppendDelimitedNumber(line, number);
    return QString::fromLatin1(line);
}

void AppendDelimitedNumber(QByteArray& line, double number) {
    const bool plain = number == 0 || (std::abs(number) >= 1e-6 && std::abs(number) < 1e15);
    if (plain && number != 0) {
        // The shortest digits that read back, laid out without an exponent (as Qt lays them).
        char digits[48];
        const auto end = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed);
        line.append(digits, end.ptr - digits);
        return;
    }
    line += QString::number(number, plain ? 'f' : 'g', QLocale::FloatingPointShortest).toLatin1();
}

QString DelimitedField(const QString& text, QChar delimiter, bool quote, QChar mark) {
    if (!quote && !text.contains(delimiter) && !text.contains(mark) && !text.contains('\r') && !text.contains('\n') &&
        text == text.trimmed())
        return text;
    return mark + QString(text).replace(mark, QString(2, mark)) + mark;
}

}  // namespace plat
