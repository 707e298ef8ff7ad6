#include "platform/inifiles/Profile.h"

#include "platform/core/Codepage.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace plat {
namespace {

constexpr int kLockTimeoutMs = 10000;
constexpr int kMaxCachedFiles = 32;

bool isBlank(QChar c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QStringView trimBlanks(QStringView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool isComment(QStringView line) { return trimBlanks(line).startsWith(';'); }

QString fold(QStringView name) { return trimBlanks(name).toString().toCaseFolded(); }

// One line of a profile file.
struct Line {
    enum Kind { Other, Header, Key } kind = Other;
    QString name;
    QString value;
};

Line classify(const QString& text) {
    const QStringView t = trimBlanks(text);
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']', 1);
        return {Line::Header, trimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1)).toString(), {}};
    }
    const qsizetype eq = t.indexOf('=');
    const QStringView name = eq < 0 ? QStringView() : trimBlanks(t.left(eq));
    if (t.startsWith(';') || name.isEmpty())
        return {};
    QStringView value = trimBlanks(t.mid(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return {Line::Key, name.toString(), value.toString()};
}

struct Entry {
    QString name;
    QString value;
    int line;
};

// The first section of a name; its lines run from the header up to the next header.
struct Section {
    QString name;
    int header;
    int end;
    std::vector<Entry> entries;  // the first line of each key
    QHash<QString, int> index;

    const Entry* find(const QString& key) const {
        const auto it = index.constFind(fold(key));
        return it == index.constEnd() ? nullptr : &entries[*it];
    }
};

// How a file stores its text: Windows programs write profiles in the ANSI code page, or in
// UTF-16LE or UTF-8 behind a byte-order mark; a write keeps the file's form.
enum class Encoding { Ansi, Utf16Le, Utf8 };

struct Document {
    Encoding encoding = Encoding::Ansi;
    QString lineEnd = QStringLiteral("\r\n");  // for new lines: the file's first line end
    QStringList lines;
    std::vector<QByteArray> raw;  // each line's bytes as read, line end included
    std::vector<Section> sections;  // the first section of each name, in file order
    QHash<QString, int> index;

    const Section* find(const QString& name) const {
        const auto it = index.constFind(fold(name));
        return it == index.constEnd() ? nullptr : &sections[*it];
    }
};

using DocPtr = std::shared_ptr<const Document>;

QByteArray byteOrderMark(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16Le: return QByteArrayLiteral("\xFF\xFE");
    case Encoding::Utf8: return QByteArrayLiteral("\xEF\xBB\xBF");
    case Encoding::Ansi: break;
    }
    return {};
}

QByteArray encode(Encoding encoding, const QString& text) {
    switch (encoding) {
    case Encoding::Utf16Le: {
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            out[2 * i] = static_cast<char>(unit & 0xFF);
            out[2 * i + 1] = static_cast<char>(unit >> 8);
        }
        return out;
    }
    case Encoding::Utf8: return text.toUtf8();
    case Encoding::Ansi: break;
    }
    return ToWin1252(text);
}

// UTF-16 code units are taken as they stand (an unpaired surrogate too), so a line read and
// written back unchanged keeps its bytes.
QString decode(Encoding encoding, QByteArrayView bytes) {
    switch (encoding) {
    case Encoding::Utf16Le: {
        QString out(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                 static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        return out;
    }
    case Encoding::Utf8: return QString::fromUtf8(bytes);
    case Encoding::Ansi: break;
    }
    return FromWin1252(bytes.toByteArray());
}

std::shared_ptr<Document> parse(QStringList lines);

// Splits the file's bytes into lines at CR LF, LF or CR (in code units of the encoding), keeping
// each line's bytes for an unchanged write.
DocPtr parseBytes(const QByteArray& bytes) {
    Encoding encoding = Encoding::Ansi;
    if (bytes.startsWith(byteOrderMark(Encoding::Utf16Le)))
        encoding = Encoding::Utf16Le;
    else if (bytes.startsWith(byteOrderMark(Encoding::Utf8)))
        encoding = Encoding::Utf8;
    const qsizetype unit = encoding == Encoding::Utf16Le ? 2 : 1;
    const qsizetype begin = byteOrderMark(encoding).size();
    auto unitAt = [&](qsizetype at) -> char16_t {
        return unit == 1 ? static_cast<unsigned char>(bytes[at])
                         : static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    QStringList lines;
    std::vector<QByteArray> raw;
    QString lineEnd;
    qsizetype start = begin;
    qsizetype at = begin;
    const qsizetype end = bytes.size() - (bytes.size() - begin) % unit;
    while (at < end) {
        const char16_t c = unitAt(at);
        if (c != '\r' && c != '\n') {
            at += unit;
            continue;
        }
        const qsizetype contentEnd = at;
        at += unit;
        if (c == '\r' && at < end && unitAt(at) == '\n')
            at += unit;
        lines.append(decode(encoding, QByteArrayView(bytes).sliced(start, contentEnd - start)));
        raw.push_back(bytes.sliced(start, at - start));
        if (lineEnd.isEmpty())
            lineEnd = decode(encoding, QByteArrayView(bytes).sliced(contentEnd, at - contentEnd));
        start = at;
    }
    if (start < bytes.size()) {  // a last line without a line end; an odd byte of UTF-16 stays with it
        lines.append(decode(encoding, QByteArrayView(bytes).sliced(start, end - start)));
        raw.push_back(bytes.sliced(start));
    }
    auto doc = parse(std::move(lines));
    doc->encoding = encoding;
    if (!lineEnd.isEmpty())
        doc->lineEnd = lineEnd;
    doc->raw = std::move(raw);
    return doc;
}

// Whether a line's bytes end in a line end: CR or LF as a whole code unit of the encoding (in
// UTF-16 a character such as U+0D2E ends in the byte 0x0D without ending its line).
bool endsLine(Encoding encoding, QByteArrayView bytes) {
    if (encoding != Encoding::Utf16Le)
        return bytes.endsWith('\n') || bytes.endsWith('\r');
    return bytes.size() % 2 == 0 && (bytes.endsWith(QByteArrayView("\n\0", 2)) || bytes.endsWith(QByteArrayView("\r\0", 2)));
}

// The file's bytes for `lines`: a line that the change left as it was keeps the bytes it was
// read with; a new or changed one is encoded as the file is and ends as its first line does.
QByteArray serialize(const Document& doc, const QStringList& lines) {
    QHash<QString, std::vector<int>> unchanged;  // text -> original lines of that text, last first
    for (int i = static_cast<int>(doc.raw.size()) - 1; i >= 0; --i)
        unchanged[doc.lines[i]].push_back(i);
    const QByteArray lineEnd = encode(doc.encoding, doc.lineEnd);
    QByteArray out = byteOrderMark(doc.encoding);
    for (int i = 0; i < lines.size(); ++i) {
        auto it = unchanged.find(lines[i]);
        if (it == unchanged.end() || it->empty()) {
            out += encode(doc.encoding, lines[i]) + lineEnd;
            continue;
        }
        QByteArrayView bytes = doc.raw[it->back()];
        it->pop_back();
        if (endsLine(doc.encoding, bytes) || i + 1 == lines.size()) {
            out += bytes;
            continue;
        }
        // A last line without a line end gets one; the odd byte of a UTF-16 file, no character,
        // would put every later code unit out of step, so it goes.
        if (doc.encoding == Encoding::Utf16Le && bytes.size() % 2)
            bytes.chop(1);
        out += bytes;
        out += lineEnd;
    }
    return out;
}

std::shared_ptr<Document> parse(QStringList lines) {
    auto doc = std::make_shared<Document>();
    int current = -1;  // a section being filled; -1 before the first and in later duplicates
    for (int i = 0; i < lines.size(); ++i) {
        Line line = classify(lines[i]);
        if (line.kind == Line::Header) {
            if (current >= 0)
                doc->sections[current].end = i;
            current = -1;
            const QString key = fold(line.name);
            if (!doc->index.contains(key)) {
                current = static_cast<int>(doc->sections.size());
                doc->index.insert(key, current);
                doc->sections.push_back({std::move(line.name), i, static_cast<int>(lines.size()), {}, {}});
            }
        } else if (line.kind == Line::Key && current >= 0) {
            Section& section = doc->sections[current];
            const QString key = fold(line.name);
            if (!section.index.contains(key)) {
                section.index.insert(key, static_cast<int>(section.entries.size()));
                section.entries.push_back({std::move(line.name), std::move(line.value), i});
            }
        }
    }
    doc->lines = std::move(lines);
    return doc;
}

// What identifies one version of a file: a save replaces the file, so it gets a new inode.
struct Stamp {
    qint64 device, inode, size, seconds, nanoseconds;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st) {
    return {static_cast<qint64>(st.st_dev), static_cast<qint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec), static_cast<qint64>(st.st_mtim.tv_nsec)};
}

struct Cached {
    Stamp stamp;
    DocPtr doc;
};

QMutex cacheMutex;
QHash<QString, Cached> cache;

void remember(const QString& path, const Stamp& stamp, DocPtr doc) {
    QMutexLocker locker(&cacheMutex);
    if (cache.size() >= kMaxCachedFiles && !cache.contains(path))
        cache.clear();
    cache.insert(path, {stamp, std::move(doc)});
}

// The parsed file; an empty one when the file does not exist; null when it cannot be read.
DocPtr load(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? parseBytes({}) : nullptr;
    if (!S_ISREG(st.st_mode))
        return nullptr;
    {
        QMutexLocker locker(&cacheMutex);
        const auto it = cache.constFind(path);
        if (it != cache.constEnd() && it->stamp == stampOf(st))
            return it->doc;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &st) != 0)
        return nullptr;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    DocPtr doc = parseBytes(bytes);
    remember(path, stampOf(st), doc);
    return doc;
}

QString resolve(const QString& fileName) {
    if (trimBlanks(fileName).isEmpty())
        return {};
    const QString path = fileName.contains('/') ? fileName : GetWindowsDirectory() + '/' + fileName;
    return QFileInfo(FindFileNoCase(path)).absoluteFilePath();
}

DocPtr read(const QString& fileName) {
    const QString path = resolve(fileName);
    return path.isEmpty() ? nullptr : load(path);
}

const Entry* findEntry(const DocPtr& doc, const QString& section, const QString& key) {
    const Section* s = doc ? doc->find(section) : nullptr;
    return s ? s->find(key) : nullptr;
}

// Changes the lines of a file under its lock and saves them. `change` returns false when it
// has nothing to change; the file is then left alone.
bool modify(const QString& fileName, const std::function<bool(const Document&, QStringList&)>& change) {
    const QString path = resolve(fileName);
    if (path.isEmpty())
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs))
        return false;
    const DocPtr doc = load(path);
    if (!doc)
        return false;
    QStringList lines = doc->lines;
    if (!change(*doc, lines))
        return true;
    const QByteArray bytes = serialize(*doc, lines);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    if (!file.commit())
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        remember(path, stampOf(st), parseBytes(bytes));
    return true;
}

bool holdsLineBreak(const QString& s) { return s.contains('\r') || s.contains('\n'); }

bool validSection(const QString& section) {
    return !trimBlanks(section).isEmpty() && !section.contains(']') && !holdsLineBreak(section);
}

bool validKey(const QString& key) {
    const QStringView t = trimBlanks(key);
    return !t.isEmpty() && !t.startsWith(';') && !t.startsWith('[') && !key.contains('=') && !holdsLineBreak(key);
}

}  // namespace

namespace {

// The digits of an optional sign, then "0x" and hexadecimal digits or decimal digits, at the
// start of the trimmed text. `accumulate` takes each digit's value and the base.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (base == 16 && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
        return (u | 0x20) - 'a' + 10;
    return -1;
}

bool scanInteger(QStringView text, bool& negative, const std::function<void(int, int)>& accumulate) {
    const QStringView t = trimBlanks(text);
    qsizetype i = 0;
    negative = !t.isEmpty() && t[0] == '-';
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+'))
        ++i;
    int base = 10;
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && digitValue(t[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
    const qsizetype first = i;
    for (; i < t.size(); ++i) {
        const int digit = digitValue(t[i], base);
        if (digit < 0)
            break;
        accumulate(digit, base);
    }
    return i > first;
}

}  // namespace

int ProfileStrToInt(const QString& text, int def) {
    bool negative = false;
    constexpr qint64 limit = qint64(INT_MAX) + 1;
    qint64 value = 0;
    if (!scanInteger(text, negative, [&](int digit, int base) { value = std::min(value * base + digit, limit); }))
        return def;
    return static_cast<int>(negative ? -value : std::min<qint64>(value, INT_MAX));
}

int ProfileStrToUInt32(const QString& text) {
    bool negative = false;
    quint32 value = 0;  // wraps as Windows' conversion does
    scanInteger(text, negative, [&](int digit, int base) { value = value * base + digit; });
    return static_cast<int>(negative ? 0u - value : value);
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& fileName, int maxChars) {
    const Entry* entry = findEntry(read(fileName), section, key);
    QString result = entry ? entry->value : def;
    if (maxChars >= 0)
        result.truncate(maxChars);
    return result;
}

int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& fileName) {
    const QString value = GetPrivateProfileString(section, key, QString(), fileName);
    return trimBlanks(value).isEmpty() ? def : ProfileStrToUInt32(value);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName) {
    if (!validSection(section) || !validKey(key) || holdsLineBreak(value))
        return false;
    return modify(fileName, [&](const Document& doc, QStringList& lines) {
        const Section* s = doc.find(section);
        if (!s) {
            lines << '[' + trimBlanks(section).toString() + ']' << trimBlanks(key).toString() + '=' + value;
            return true;
        }
        if (const Entry* e = s->find(key)) {
            const QString line = e->name + '=' + value;
            if (lines[e->line] == line)
                return false;
            lines[e->line] = line;
            return true;
        }
        int at = s->end;  // after the section's last non-blank line
        while (at > s->header + 1 && trimBlanks(lines[at - 1]).isEmpty())
            --at;
        lines.insert(at, trimBlanks(key).toString() + '=' + value);
        return true;
    });
}

bool DeletePrivateProfileKey(const QString& section, const QString& key, const QString& fileName) {
    return modify(fileName, [&](const Document& doc, QStringList& lines) {
        const Section* s = doc.find(section);
        if (!s || !s->find(key))
            return false;
        const QString folded = fold(key);
        for (int i = s->end - 1; i > s->header; --i) {  // every line of the key, duplicates too
            const Line line = classify(lines[i]);
            if (line.kind == Line::Key && fold(line.name) == folded)
                lines.removeAt(i);
        }
        return true;
    });
}

bool ErasePrivateProfileSection(const QString& section, const QString& fileName) {
    return modify(fileName, [&](const Document& doc, QStringList& lines) {
        const Section* s = doc.find(section);
        if (!s)
            return false;
        // Comment lines are no part of a section's contents and stay, as Windows keeps them.
        for (int i = s->end - 1; i >= s->header; --i) {
            if (!isComment(lines[i]))
                lines.removeAt(i);
        }
        return true;
    });
}

QStringList GetPrivateProfileSectionKeys(const QString& section, const QString& fileName) {
    const DocPtr doc = read(fileName);
    const Section* s = doc ? doc->find(section) : nullptr;
    QStringList keys;
    if (s) {
        for (const Entry& e : s->entries)
            keys.append(e.name);
    }
    return keys;
}

QStringList GetPrivateProfileSection(const QString& section, const QString& fileName) {
    const DocPtr doc = read(fileName);
    const Section* s = doc ? doc->find(section) : nullptr;
    QStringList lines;
    if (!s)
        return lines;
    auto entry = s->entries.begin();
    for (int i = s->header + 1; i < s->end; ++i) {
        if (entry != s->entries.end() && entry->line == i) {
            lines.append(entry->name + '=' + entry->value);
            ++entry;
            continue;
        }
        const QStringView text = trimBlanks(doc->lines[i]);
        if (!text.isEmpty() && !isComment(text) && !text.contains('='))
            lines.append(text.toString());  // a line without "=" comes back as it stands
    }
    return lines;
}

QStringList GetPrivateProfileSectionNames(const QString& fileName) {
    const DocPtr doc = read(fileName);
    QStringList names;
    if (doc) {
        for (const Section& s : doc->sections)
            names.append(s.name);
    }
    return names;
}

}  // namespace plat
