#pragma once
// The plain text of a rich-text (RTF) document, as a rich-text editor gives it back: paragraph
// and line marks become line breaks, "\tab" a tab, "\'hh" the Windows-1252 character and
// "\uN" the Unicode one; font, colour and style tables, pictures and other destinations are
// left out. Text that is not RTF is returned as it is.
#include <QString>

namespace plat {

QString RtfToPlainText(const QString& text);

}  // namespace plat
