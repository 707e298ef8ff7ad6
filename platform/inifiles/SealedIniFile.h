#pragma once
// The saved-login store: an INI file whose values are never written as plain text. Each value
// is sealed with a key that belongs to the current user (AES-256-GCM; the key lives in
// BRINDLE_HOME/keys/<uid>.key, readable by its owner only) and stored as upper-case hex digits
// of nonce, tag and sealed bytes. A value that cannot be opened (another user's key, damaged
// digits, a stored form longer than a read returns) reads as the default. The control keeps
// logins of data sources here and the engine the passwords of linked tables.
#include "platform/inifiles/IniFiles.h"

#include <QString>
#include <cstdint>

namespace plat {

// The store's file, opened by this bare name (so it lies in the Windows folder).
inline const QString SavedLoginFile = QStringLiteral("vantorx");

// The two hex digits of one byte, high digit first, upper case.
QString ByteToHex(uint8_t value);

class TSealedIniFile : public TIniFile {
public:
    // Section and key names are cut to this many characters.
    static constexpr int MaxNameLength = 127;
    // A read returns at most this many stored characters.
    static constexpr int MaxStoredLength = 255;

    explicit TSealedIniFile(const QString& fileName = SavedLoginFile) : TIniFile(fileName) {}

    QString ReadString(const QString& section, const QString& ident, const QString& def) const override;
    // Raises "Unable to write to <file>" when the file refuses the write, and
    // "Value too long to store in <file>" when the sealed value could not be read back.
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
};

}  // namespace plat
