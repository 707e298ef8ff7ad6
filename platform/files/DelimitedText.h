#pragma once
// Fields of delimited text files (CSV and the like), as the engine's text tables and the text
// export write them, so that either reads the other's files back to the same values.
#include <QByteArray>
#include <QString>

namespace plat {

// A number in as few digits as read back to the same number, without an exponent where one is
// not needed.
QString DelimitedNumber(double number);
// The same, appended to a line of bytes (the text is ASCII).
void AppendDelimitedNumber(QByteArray& line, double number);

// A field of a line: in double quotes (each quote inside doubled) when quote is set or the text
// would not read back as it stands (it holds the delimiter, a quote or a line break, or has
// blanks at either end); otherwise as it is. mark is the quote character where a file uses
// another.
QString DelimitedField(const QString& text, QChar delimiter, bool quote, QChar mark = '"');

}  // namespace plat
