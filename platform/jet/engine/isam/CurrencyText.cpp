#include "platform/jet/engine/isam/CurrencyText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace plat::jet {
namespace {

// "$" stands for the symbol, "1" for the amount.
const char* const PositiveShapes[TCurrencyFormat::PositiveFormats] = {"$1", "1$", "$ 1", "1 $"};
const char* const NegativeShapes[TCurrencyFormat::NegativeFormats] = {
    "($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-", "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

constexpr int MostDigits = 4;  // what the engine's currency keeps

}  // namespace

QString TCurrencyFormat::Format(double amount) const {
    const double rounded = std::round(std::abs(amount) * 10000) / 10000;
    QString digits = QString::number(rounded, 'f', MostDigits);
    // Trailing zeros beyond the decimals always written go.
    const int least = std::clamp(Digits, 0, MostDigits);
    qsizetype end = digits.size();
    while (end > digits.size() - MostDigits + least && digits[end - 1] == '0')
        --end;
    digits.truncate(end);
    if (digits.endsWith('.'))
        digits.chop(1);
    const qsizetype point = digits.indexOf('.');
    QString whole = digits.left(point < 0 ? digits.size() : point);
    if (!ThousandSymbol.isNull())
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, ThousandSymbol);
    const QString number = point < 0 ? whole : whole + DecimalSymbol + digits.mid(point + 1);
    const bool negative = amount < 0 && rounded > 0;
    const QString shape = QString::fromLatin1(
        negative ? NegativeShapes[std::clamp(NegativeFormat, 0, NegativeFormats - 1)]
                 : PositiveShapes[std::clamp(PositiveFormat, 0, PositiveFormats - 1)]);
    QString text;
    for (const QChar c : shape)
        text += c == '$' ? Symbol : c == '1' ? number : QString(c);
    return text;
}

std::optional<double> TCurrencyFormat::Parse(const QString& field, bool* marked) const {
    QString text = field.trimmed();
    bool parentheses = false, minus = false, symbol = false;
    if (text.startsWith('(') && text.endsWith(')')) {
        parentheses = true;
        text = text.mid(1, text.size() - 2).trimmed();
    }
    // The sign and the symbol, each once, on either side of the amount.
    for (bool changed = true; changed && !text.isEmpty();) {
        changed = false;
        if (!minus && text.startsWith('-')) {
            minus = changed = true;
            text = text.mid(1).trimmed();
        } else if (!minus && text.endsWith('-')) {
            minus = changed = true;
            text = text.chopped(1).trimmed();
        } else if (!symbol && !Symbol.isEmpty() && text.startsWith(Symbol)) {
            symbol = changed = true;
            text = text.mid(Symbol.size()).trimmed();
        } else if (!symbol && !Symbol.isEmpty() && text.endsWith(Symbol)) {
            symbol = changed = true;
            text = text.chopped(Symbol.size()).trimmed();
        }
    }
    if (text.isEmpty() || (parentheses && minus))
        return std::nullopt;
    // The digits as the format writes them: thousands grouped by three before the decimal
    // symbol only (or not grouped at all), digits alone after it. Any other text is no amount
    // of this format, never one read another way ("55.016,77" is none where "." is decimal).
    const qsizetype point = text.indexOf(DecimalSymbol);
    const QStringView whole = point < 0 ? QStringView(text) : QStringView(text).first(point);
    const QStringView decimals = point < 0 ? QStringView() : QStringView(text).sliced(point + 1);
    const bool grouped = !ThousandSymbol.isNull() && ThousandSymbol != DecimalSymbol && whole.contains(ThousandSymbol);
    std::string digits;  // the amount in C's form, read with from_chars: the reading of every field of a file
    digits.reserve(text.size() + 1);
    qsizetype run = 0;  // digits since the start or the last thousands symbol
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole[i];
        if (c >= u'0' && c <= u'9') {
            digits += char(c.unicode());
            ++run;
        } else if (grouped && c == ThousandSymbol && run > 0 && (qsizetype(digits.size()) == run ? run <= 3 : run == 3)) {
            run = 0;
        } else {
            return std::nullopt;
        }
    }
    if (grouped && run != 3)
        return std::nullopt;
    const bool wholeDigits = !digits.empty();
    digits += '.';
    for (const QChar c : decimals) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits += char(c.unicode());
    }
    if (!wholeDigits && digits.size() == 1)
        return std::nullopt;
    if (!wholeDigits)
        digits.insert(digits.begin(), '0');
    double amount = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), amount);
    if (read.ec != std::errc() || !std::isfinite(amount))
        return std::nullopt;
    if (marked)
        *marked = symbol;
    return parentheses || minus ? -amount : amount;
}

}  // namespace plat::jet
