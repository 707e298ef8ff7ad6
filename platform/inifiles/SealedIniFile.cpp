/*
 * Keeps INI values as ciphertext that only the current user can open, on top of the profile
 * functions. A write takes the user's key, seals the UTF-8 value with AES-256-GCM under a fresh
 * nonce, hex-encodes nonce, tag and ciphertext, and stores that text. A read reverses these steps
 * and falls back to the default at the first one that fails. The key is a 32-byte file made on
 * first use and shared by every process of the same uid.
 */
#include "platform/inifiles/SealedIniFile.h"

#include "platform/core/Hex.h"
#include "platform/core/Home.h"
#include "platform/inifiles/Profile.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Key size for AES-256, the usual GCM nonce length, and the full 16-byte GCM tag; every stored
// value carries 12 + 16 = 28 bytes before its ciphertext.
constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
const char HexDigits[] = "0123456789ABCDEF";

QByteArray keyFolder() { return QFile::encodeName(BrindleHome() + QStringLiteral("/keys")); }

QByteArray keyPath() { return keyFolder() + '/' + QByteArray::number(::getuid()) + ".key"; }

// The key in the file, or nothing when the file is missing, not ours or not a key.
std::optional<QByteArray> readKey(const QByteArray& path) {
    // O_NOFOLLOW makes a symbolic link at the key path fail to open, so it is treated as a missing
    // key.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The buffer is one byte longer than a key, so a longer file reads 33 bytes and is refused
    // instead of being cut down to a key.
    QByteArray key(KeyBytes + 1, '\0');
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    const ssize_t got = ours ? ::read(fd, key.data(), key.size()) : -1;
    ::close(fd);
    if (got != KeyBytes)
        return std::nullopt;
    key.truncate(KeyBytes);
    return key;
}

// A new key in a file of its own (mode 0600), or an empty name when it cannot be written.
QByteArray writeNewKey(QByteArray& key) {
    key.resize(KeyBytes);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), KeyBytes) != 1)
        return {};
    // The temporary file sits next to the final path, so link and rename stay on one file system;
    // mkstemp creates it readable by its owner only.
    QByteArray temp = keyPath() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return {};
    const bool written = ::write(fd, key.constData(), KeyBytes) == KeyBytes && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        return {};
    }
    return temp;
}

// The current user's key, made on first use; nothing when it can be neither read nor made.
std::optional<QByteArray> userKey() {
    // An existing folder is accepted whatever its mode.
    if (::mkdir(keyFolder().constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    const QByteArray path = keyPath();
    if (auto key = readKey(path))
        return key;
    QByteArray key;
    const QByteArray temp = writeNewKey(key);
    if (temp.isEmpty())
        return std::nullopt;
    // Another process may have made the key meanwhile: its key wins. A damaged file is replaced.
    if (::link(temp.constData(), path.constData()) != 0) {
        if (auto theirs = readKey(path)) {
            ::unlink(temp.constData());
            return theirs;
        }
        if (::rename(temp.constData(), path.constData()) != 0) {
            ::unlink(temp.constData());
            return std::nullopt;
        }
        return key;
    }
    ::unlink(temp.constData());
    return key;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }
unsigned char* bytes(QByteArray& a) { return reinterpret_cast<unsigned char*>(a.data()); }

// Nonce, tag and sealed bytes of `plain`.
std::optional<QByteArray> seal(const QByteArray& key, const QByteArray& plain) {
    QByteArray nonce(NonceBytes, '\0');
    if (RAND_bytes(bytes(nonce), NonceBytes) != 1)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray sealed(plain.size(), '\0');
    QByteArray tag(TagBytes, '\0');
    int length = 0;
    int tail = 0;
    // The tag can only be fetched after the final step; GCM adds no padding, so the ciphertext is
    // as long as the plain bytes.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(sealed), &length, bytes(plain), plain.size()) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(sealed) + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) != 1)
        return std::nullopt;
    return nonce + tag + sealed;
}

// The plain bytes, or nothing when the value was not sealed with this key or was changed.
std::optional<QByteArray> unseal(const QByteArray& key, const QByteArray& value) {
    // Even an empty plain value seals to exactly 28 bytes, so anything shorter cannot be a sealed
    // value.
    if (value.size() < NonceBytes + TagBytes)
        return std::nullopt;
    const QByteArray nonce = value.left(NonceBytes);
    QByteArray tag = value.mid(NonceBytes, TagBytes);
    const QByteArray sealed = value.mid(NonceBytes + TagBytes);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plain(sealed.size(), '\0');
    int length = 0;
    int tail = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(sealed), sealed.size()) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &tail) != 1)
        return std::nullopt;
    return plain;
}

QString hexEncode(const QByteArray& data) {
    QString text;
    text.reserve(data.size() * 2);
    for (char b : data)
        text += ByteToHex(static_cast<uint8_t>(b));
    return text;
}

// Pairs of digits of either case become bytes; a last single digit is a byte of its own.
std::optional<QByteArray> hexDecode(const QString& text) {
    QByteArray data;
    // For example, "abC" gives 0xAB, then 0x0C from the lone last digit.
    for (qsizetype i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (qsizetype j = i; j < qMin(i + 2, text.size()); ++j) {
            const int d = HexDigit(text[j]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
        data.append(static_cast<char>(value));
    }
    return data;
}

QString cut(const QString& name) { return name.left(TSealedIniFile::MaxNameLength); }

}  // namespace

QString ByteToHex(uint8_t value) {
    const QChar digits[] = {QChar(HexDigits[value / 16]), QChar(HexDigits[value % 16])};
    return QString(digits, 2);
}

QString TSealedIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    // Asking for one character more than the limit lets an overlong stored form show up as 256
    // characters, so it is rejected rather than cut short and misread.
    const QString stored = GetPrivateProfileString(cut(section), cut(ident), QString(), FileName(),
                                                         MaxStoredLength + 1);
    if (stored.isEmpty() || stored.size() > MaxStoredLength)
        return def;
    const auto data = hexDecode(stored);
    // The key is fetched only for well-formed digits; it may be created here, even by a read.
    const auto key = data ? userKey() : std::nullopt;
    const auto plain = key ? unseal(*key, *data) : std::nullopt;
    return plain ? QString::fromUtf8(*plain) : def;
}

void TSealedIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    QString stored;
    // An empty value is stored as an empty string, which ReadString turns back into the default.
    if (!value.isEmpty()) {
        const auto key = userKey();
        const auto sealed = key ? seal(*key, value.toUtf8()) : std::nullopt;
        if (!sealed)
            throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName()));
        stored = hexEncode(*sealed);
        // The stored form has 2 × (28 + n) digits for n UTF-8 bytes, so 99 bytes give 254 digits
        // and are accepted, while 100 give 256 and raise.
        if (stored.size() > MaxStoredLength)
            throw EIniFileException(QStringLiteral("Value too long to store in %1").arg(FileName()));
    }
    if (!WritePrivateProfileString(cut(section), cut(ident), stored, FileName()))
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName()));
}

}  // namespace plat
