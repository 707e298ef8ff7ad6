/*
 * Splits connect texts of the form "type;KEY=value;..." into a type and upper-case keys, removes
 * chosen items from such a text, builds an order-free identity for it, and writes single items
 * back. forEachItem makes one pass over the parts after the type and reports each key, value and
 * span; Parse and WithoutKeys both rely on it, so both read a text the same way.
 */
#include "platform/jet/engine/Connect.h"

#include <functional>

namespace plat::jet {
namespace {

// Calls item(key, value, start, end) for each "KEY=value" part after the type, in order; end
// is past the part's ";" (or the text's end). Parts without "=" are passed over.
void forEachItem(const QString& text,
                 const std::function<void(const QString&, const QString&, qsizetype, qsizetype)>& item) {
    const qsizetype first = text.indexOf(';');
    // Everything before the first ";" is the type, so a text without ";" has no items.
    qsizetype i = first < 0 ? text.size() : first + 1;
    while (i < text.size()) {
        const qsizetype start = i;
        const qsizetype equals = text.indexOf('=', i);
        const qsizetype semicolon = text.indexOf(';', i);
        // A part whose ";" comes before any "=" is skipped whole, including its ";".
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            i = semicolon < 0 ? text.size() : semicolon + 1;
            continue;
        }
        const QString key = text.mid(i, equals - i).trimmed().toUpper();
        QString value;
        i = equals + 1;
        if (i < text.size() && text[i] == '{') {
            // A braced value runs to the lone "}"; "}}" inside it is one "}".
            for (++i; i < text.size(); ++i) {
                if (text[i] == '}') {
                    // A doubled brace inside the value stands for one brace: "{a}}b}" reads as
                    // "a}b".
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        value += '}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            // Any text between the closing brace and the next ";" is dropped from the value.
            const qsizetype end = text.indexOf(';', i);
            i = end < 0 ? text.size() : end + 1;
        } else {
            const qsizetype end = text.indexOf(';', i);
            value = text.mid(i, (end < 0 ? text.size() : end) - i);
            i = end < 0 ? text.size() : end + 1;
        }
        item(key, value, start, i);
    }
}

}  // namespace

QString TConnect::TypeOf(const QString& text) {
    const qsizetype first = text.indexOf(';');
    return text.left(first < 0 ? text.size() : first).trimmed();
}

TConnect TConnect::Parse(const QString& text) {
    TConnect connect;
    connect.Type = TypeOf(text);
    forEachItem(text, [&](const QString& key, const QString& value, qsizetype, qsizetype) {
        // When a key repeats, the first value wins; a part with an empty key, such as "=x", is
        // ignored.
        if (!key.isEmpty() && !connect.Keys.contains(key))
            connect.Keys.insert(key, value);
    });
    return connect;
}

QString TConnect::WithoutKeys(const QString& text, const QStringList& keys) {
    QString result = text;
    qsizetype removed = 0;
    forEachItem(text, [&](const QString& key, const QString&, qsizetype start, qsizetype end) {
        if (!keys.contains(key, Qt::CaseInsensitive))
            return;
        // Spans are offsets into the original text, so they are shifted back by what was already
        // cut: after "PWD=x;" (6 characters) is removed, later starts move down by 6.
        result.remove(start - removed, end - start);
        removed += end - start;
    });
    return result;
}

QString TConnect::Identity() const {
    QStringList items;
    for (auto item = Keys.cbegin(); item != Keys.cend(); ++item)
        items << item.key() + '=' + item.value();
    // Sorting the items makes the identity the same whatever order the keys came in; values keep
    // their case.
    items.sort();
    return Type.toUpper() + ';' + items.join(';');
}

QString TConnect::Item(const QString& key, const QString& value) {
    // A value gets braces when it has leading or trailing blanks or contains ";", "{", "}" or "=":
    // Item("PWD", "a;b") gives "PWD={a;b}".
    const bool braced = value != value.trimmed() || value.contains(';') || value.contains('{') ||
                        value.contains('}') || value.contains('=');
    return key + '=' + (braced ? '{' + QString(value).replace('}', QLatin1String("}}")) + '}' : value);
}

}  // namespace plat::jet
