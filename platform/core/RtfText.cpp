#include "platform/core/RtfText.h"

#include "platform/core/Codepage.h"

#include <QList>

namespace plat {

namespace {

bool IsLetter(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Destinations whose text is not part of the document's text.
bool SkippedDestination(const QString& word) {
    static const QStringList words{"fonttbl", "colortbl", "stylesheet", "info",     "pict",   "object",
                                   "header",  "footer",   "headerl",    "headerr",  "footerl", "footerr",
                                   "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
                                   "themedata", "colorschememapping", "latentstyles", "datastore"};
    return words.contains(word);
}

}  // namespace

QString RtfToPlainText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1String("{\\rtf")))
        return text;
    QString out;
    // Per group: whether its text is skipped, and how many characters follow a \uN.
    struct Group {
        bool Skip = false;
        int UnicodeSkip = 1;
    };
    QList<Group> groups{Group{}};
    int pendingSkip = 0;  // characters still to drop after a \uN
    const qsizetype n = trimmed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = trimmed[i];
        if (c == '{') {
            groups.append(groups.last());
            continue;
        }
        if (c == '}') {
            if (groups.size() > 1)
                groups.removeLast();
            continue;
        }
        Group& g = groups.last();
        if (c == '\\') {
            if (i + 1 >= n)
                break;
            const QChar next = trimmed[i + 1];
            if (next == '\\' || next == '{' || next == '}') {
                if (!g.Skip && pendingSkip == 0)
                    out += next;
                else if (pendingSkip > 0)
                    --pendingSkip;
                ++i;
                continue;
            }
            if (next == '*') {
                g.Skip = true;
                ++i;
                continue;
            }
            if (next == '\'') {
                const bool ok = i + 3 < n;
                const int code = ok ? trimmed.mid(i + 2, 2).toInt(nullptr, 16) : 0;
                i += 3;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!g.Skip && code > 0)
                    out += FromWin1252(QByteArray(1, static_cast<char>(code)));
                continue;
            }
            if (next == '\r' || next == '\n') {
                if (!g.Skip)
                    out += '\n';
                ++i;
                continue;
            }
            if (!IsLetter(next)) {
                // Control symbols: "\~" a blank, "\-" and "\_" hyphens.
                if (!g.Skip && next == '~')
                    out += ' ';
                else if (!g.Skip && next == '_')
                    out += '-';
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && IsLetter(trimmed[j]))
                ++j;
            const QString word = trimmed.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < n && (trimmed[k] == '-' || trimmed[k].isDigit())) {
                ++k;
                while (k < n && trimmed[k].isDigit())
                    ++k;
            }
            const QString number = trimmed.mid(j, k - j);
            if (k < n && trimmed[k] == ' ')
                ++k;
            i = k - 1;
            if (SkippedDestination(word)) {
                g.Skip = true;
            } else if (g.Skip) {
                continue;
            } else if (word == QLatin1String("par") || word == QLatin1String("line")) {
                out += '\n';
            } else if (word == QLatin1String("tab")) {
                out += '\t';
            } else if (word == QLatin1String("uc")) {
                g.UnicodeSkip = number.toInt();
            } else if (word == QLatin1String("u")) {
                int code = number.toInt();
                if (code < 0)
                    code += 65536;
                out += QChar(static_cast<char16_t>(code));
                pendingSkip = g.UnicodeSkip;
            }
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (pendingSkip > 0) {
            --pendingSkip;
            continue;
        }
        if (!g.Skip)
            out += c;
    }
    while (out.endsWith('\n'))
        out.chop(1);
    return out;
}

}  // namespace plat
