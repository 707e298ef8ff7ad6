#include "platform/files/DelimitedText.h"

#include <QLocale>
#include <cmath>

namespace plat {

QString DelimitedNumber(double number) {
    const bool plain = number == 0 || (std::abs(number) >= 1e-6 && std::abs(number) < 1e15);
    return QString::number(number, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QString DelimitedField(const QString& text, QChar delimiter, bool quote, QChar mark) {
    if (!quote && !text.contains(delimiter) && !text.contains(mark) && !text.contains('\r') && !text.contains('\n') &&
        text == text.trimmed())
        return text;
    return mark + QString(text).replace(mark, QString(2, mark)) + mark;
}

}  // namespace plat
