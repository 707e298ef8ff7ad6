/*
 * Moves the password items of a connect text into a sealed ini store and puts them back when a
 * link opens. KeepLinkPassword parses the text, removes the "PWD" and "PASSWORD" items and writes
 * their values into a section named from a digest of what is left. LinkConnectWithPassword works
 * out the same section from the kept text and appends whatever it holds. The section found at open
 * time matches the one written only when the kept text is the same, character for character, as
 * the text returned when the password was kept.
 */
#include "platform/jet/engine/LinkLogins.h"

#include "platform/inifiles/SealedIniFile.h"
#include "platform/jet/engine/Connect.h"

#include <QCryptographicHash>

namespace plat::jet {
namespace {

const QStringList PasswordKeys = {QStringLiteral("PWD"), QStringLiteral("PASSWORD")};

// The section names no secret: a digest of the kept text.
QString sectionOf(const QString& kept) {
    // The section name is the first 16 bytes of the text's SHA-256 digest, written as 32
    // upper-case hex digits after "Link ", so equal kept texts always share one section.
    const QByteArray digest = QCryptographicHash::hash(kept.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("Link ") + QString::fromLatin1(digest.left(16).toHex().toUpper());
}

}  // namespace

QString KeepLinkPassword(TEngineContext& context, const QString& connect) {
    const TConnect parsed = TConnect::Parse(connect);
    // A text carrying neither password key comes back unchanged, and the store is not opened at
    // all.
    if (!parsed.Keys.contains(PasswordKeys[0]) && !parsed.Keys.contains(PasswordKeys[1]))
        return connect;
    const QString kept = TConnect::WithoutKeys(connect, PasswordKeys);
    try {
        // A login kept already is not written again.
        TSealedIniFile store;
        const QString section = sectionOf(kept);
        for (const QString& key : PasswordKeys)
            if (store.ReadString(section, key, QString()) != parsed.Value(key))
                store.WriteString(section, key, parsed.Value(key));
    } catch (const plat::Exception& e) {
        // Any failure of the store is raised as errCannotOpenFile, with the store's own message
        // added to the text.
        context.Raise(errCannotOpenFile, QStringLiteral("The login of the linked table could not be kept: %1")
                                             .arg(e.Message()));
    }
    return kept;
}

QString LinkConnectWithPassword(const QString& kept) {
    const TConnect parsed = TConnect::Parse(kept);
    // A kept text that still holds a password is used as it stands, so a stored value never
    // replaces one written into the text.
    if (parsed.Keys.contains(PasswordKeys[0]) || parsed.Keys.contains(PasswordKeys[1]))
        return kept;
    const TSealedIniFile store;
    QString text = kept;
    for (const QString& key : PasswordKeys)
        if (const QString password = store.ReadString(sectionOf(kept), key, QString()); !password.isEmpty())
            text += (text.endsWith(';') ? QString() : QStringLiteral(";")) + TConnect::Item(key, password);
    return text;
}

}  // namespace plat::jet
