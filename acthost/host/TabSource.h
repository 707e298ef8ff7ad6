#pragma once
// Where the control's tab comes from, in the two host generations:
//
// ACT! 2005+: section [Brindle] of the plug-in's tab INI "HwAct2005.ini" in the Windows
// folder: CLSID (the class id, with or without braces) and TabCaption.
//
// ACT! 6: the tab file "Brindle.ctl" in the tab-file folder (name matched ignoring case).
// Its TITLE line gives the caption; its STARTURL names the page that hosts the control. When
// that page exists and holds an <object classid="clsid:..."> tag, that class is created, as a
// browser would; otherwise the control's own class.
#include "platform/com/Guid.h"

#include <QString>
#include <optional>

namespace acthost {

// The control's own class and its default tab caption.
constexpr plat::CLSID kBrindleClsid{0x2979CC6D, 0x2552, 0x4A5E, {0x89, 0x13, 0xA4, 0x48, 0x57, 0x03, 0xA4, 0x97}};
inline const QString kDefaultTabCaption = QStringLiteral("Vantor");

inline const QString kPluginTabIni = QStringLiteral("HwAct2005.ini");
inline const QString kPluginTabSection = QStringLiteral("Brindle");
inline const QString kTabFileName = QStringLiteral("Brindle.ctl");

struct TControlTab {
    plat::CLSID Clsid;
    QString Caption;
};

// Absent when the INI has no [Brindle] CLSID. A class id that does not read raises
// plat::Exception naming the file.
std::optional<TControlTab> ReadPluginTab();

// Absent when the folder holds no tab file. A tab file that is not one (no "[VIEW]" line)
// raises plat::Exception naming the file.
std::optional<TControlTab> ReadTabFile(const QString& folder);

}  // namespace acthost
