#pragma once
// Currency amounts in the text of outside files, as the system's currency settings write them:
// the symbol before or after the amount, with a blank between or not; a negative amount with a
// minus sign in one of its places or in parentheses; thousands grouped.
#include <QString>
#include <optional>

namespace plat::jet {

struct TCurrencyFormat {
    QString Symbol = QStringLiteral("$");
    QChar DecimalSymbol = '.';
    QChar ThousandSymbol = ',';  // none when null
    // Decimals written at least; an amount with more (the engine keeps four) is written with
    // them, so that it reads back as it was.
    int Digits = 2;
    // Where the symbol goes, as the system numbers the positions: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int PositiveFormat = 0;
    // Where the symbol and the sign of a negative amount go, 0 to 15: 0 "($1)", 1 "-$1", 2 "$-1",
    // 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-",
    // 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int NegativeFormat = 0;

    static constexpr int PositiveFormats = 4;
    static constexpr int NegativeFormats = 16;

    QString Format(double amount) const;
    // An amount written in any of these shapes, with the symbol or without it (marked tells
    // which); nullopt for any other text.
    std::optional<double> Parse(const QString& text, bool* marked = nullptr) const;
};

}  // namespace plat::jet
