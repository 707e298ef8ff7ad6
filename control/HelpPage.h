#pragma once
// The product's help page, help\BrindleHelp.htm in the install folder, opened with the shell,
// optionally at one of its sections (the page's anchors: "datasource", "exchange", ...). A
// missing page, or one the desktop cannot open, is told to the user in a message; nothing
// else happens.
#include <QString>

void OpenHelpPage(const QString& installFolder, const QString& section = QString());
