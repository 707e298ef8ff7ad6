#pragma once
// Connect and locale texts: "<type>;KEY=value;KEY={value with ; or }}}...}".
#include <QHash>
#include <QString>
#include <QStringList>

namespace plat::jet {

struct TConnect {
    QString Type;  // the text before the first ";": "" or "MS Access" for Access, "ODBC", an ISAM format
    QHash<QString, QString> Keys;  // keys in upper case

    static TConnect Parse(const QString& text);
    // The type alone, as Parse gives it.
    static QString TypeOf(const QString& text);
    // The text without the items of these keys (any case); all else stays as it stands.
    static QString WithoutKeys(const QString& text, const QStringList& keys);
    // "KEY=value", the value in braces when it needs them.
    static QString Item(const QString& key, const QString& value);
    QString Value(const QString& key) const { return Keys.value(key.toUpper()); }
    bool IsAccess() const { return Type.isEmpty() || Type.compare("MS Access", Qt::CaseInsensitive) == 0; }
    bool IsOdbc() const { return Type.compare("ODBC", Qt::CaseInsensitive) == 0; }
    // One text for one source however its connect text orders or spells its keys.
    QString Identity() const;
};

}  // namespace plat::jet
