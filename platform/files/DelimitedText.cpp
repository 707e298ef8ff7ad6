#include "platform/files/DelimitedText.h"

#include <QLocale>
#include <cmath>

namespace plat {

QString DelimitedNumber(double number) {
    const bool plain = number == 0 || (std::abs(number) >= 1e-6 && std::abs(number) < 1e15);
    return QString::number(number, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QString DelimitedField(const QString& text, QChar delimiter, bool quote) {
    if (!quote && !text.contains(delimiter) && !text.contains('"') && !text.contains('\r') && !text.contains('\n') &&
        text == text.trimmed())
        return text;
    return '"' + QString(text).replace('"', QStringLiteral("\"\"")) + '"';
}

}  // namespace plat
