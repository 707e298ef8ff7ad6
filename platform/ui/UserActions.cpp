/*
 * Lets scripts act on a window's widgets as a user would. RunWindowAction checks the argument with
 * CheckWindowAction and splits it with SplitName, checkArgs or unquoted. FindUiObject then
 * resolves the name: collect gathers the candidates, object names are tried before shown text, and
 * ties are narrowed to shown objects. ClickObject, CheckObject, ChooseItem, TypeText or SendKeys
 * act on the result, and ObjectText reads it. A TUiObject with Tab >= 0 stands for one tab of a
 * tab bar; `as` hides such entries from the widget-specific branches, and every failure is thrown
 * through refuse with the script's own name quoted.
 */
#include "platform/ui/UserActions.h"

#include "platform/core/Exceptions.h"
#include "platform/widgets/Panel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QWidgetAction>

namespace plat {
namespace {

// Drops every '&' and then trims, so "&Save " becomes "Save" and "A&&B" becomes "AB".
QString plain(QString text) { return text.remove('&').trimmed(); }

// Case-insensitive comparison of the plain forms, so "&OK" matches "ok".
bool sameText(const QString& a, const QString& b) { return plain(a).compare(plain(b), Qt::CaseInsensitive) == 0; }

QString quoted(const QString& text) { return '"' + text + '"'; }

// The text an object shows, by which a user names it; empty for none.
QString shownText(const QObject* object, int tab) {
    // A tab bar shows text only through a single tab; the bar entry itself (Tab -1) yields nothing
    // and cannot be matched by text.
    if (const auto* bar = qobject_cast<const QTabBar*>(object))
        return tab >= 0 ? bar->tabText(tab) : QString();
    if (const auto* action = qobject_cast<const QAction*>(object))
        return action->isSeparator() ? QString() : action->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(object)) {
        const auto* tool = qobject_cast<const QToolButton*>(object);
        // A tool button driven by an action gives no text of its own, so a text lookup reaches the
        // action rather than the button.
        return tool && tool->defaultAction() ? QString() : button->text();  // the command is the action
    }
    if (const auto* label = qobject_cast<const QLabel*>(object))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(object))
        return group->title();
    if (const auto* panel = qobject_cast<const TPanel*>(object))
        return panel->Caption();
    return {};
}

// Returns the first QMenu among the action's associated objects, or null when the action sits on
// no menu (for example only on a toolbar).
QMenu* menuOf(const QAction* action) {
    for (QObject* o : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu;
    return nullptr;
}

// Menu items skip the shown and enabled checks in FindUiObject, because openMenusOf checks them
// only after the menus' pop-up handlers have run.
bool inMenu(const TUiObject& o) {
    const auto* action = qobject_cast<const QAction*>(o.Object);
    return action && menuOf(action);
}

// Every object of the window a user could name: its widgets, their actions and the tabs of
// its tab bars, but nothing of the other windows it owns save its pop-up menus.
void collect(QObject* at, QList<TUiObject>& out) {
    // Other top-level windows are skipped, but QMenu pop-ups are windows too, so they are let
    // through and their actions get collected by the recursion.
    for (QObject* child : at->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (w->isWindow() && !qobject_cast<QMenu*>(w))
                continue;
            if (!qobject_cast<QMenu*>(w))  // a menu is named by its menu item
                out.append({w});
            // Each tab becomes its own entry after the bar entry, carrying the tab index.
            if (auto* bar = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < bar->count(); ++i)
                    out.append({bar, i});
            collect(w, out);
        } else if (auto* action = qobject_cast<QAction*>(child)) {
            // Widget actions are not listed; only plain actions are.
            if (!qobject_cast<QWidgetAction*>(action))
                out.append({action});
        }
    }
}

// A QTabWidget page's parent is the internal QStackedWidget, whose parent is the tab widget.
// indexOf confirms the widget really is a page and not some other child of that stack; otherwise
// the result is null.
QTabWidget* tabWidgetOfPage(QWidget* page) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// An action counts only its own visible flag; widgets are judged by isVisibleTo(window), which
// holds even when the window itself is not yet on screen.
bool isShown(QWidget* window, const TUiObject& o) {
    if (auto* action = qobject_cast<QAction*>(o.Object))
        return action->isVisible();
    auto* w = qobject_cast<QWidget*>(o.Object);
    if (QTabWidget* tabs = w ? tabWidgetOfPage(w) : nullptr)  // a page behind another is shown by its tab
        w = tabs;
    if (!w || !(w == window || w->isVisibleTo(window)))
        return false;
    const auto* bar = qobject_cast<QTabBar*>(w);
    // A tab entry also needs its own tab to be visible in the bar.
    return !bar || o.Tab < 0 || bar->isTabVisible(o.Tab);
}

// A widget must be enabled and, for a tab entry, so must that tab.
bool isEnabled(const TUiObject& o) {
    if (auto* action = qobject_cast<QAction*>(o.Object))
        return action->isEnabled();
    auto* w = qobject_cast<QWidget*>(o.Object);
    const auto* bar = qobject_cast<QTabBar*>(w);
    return w && w->isEnabled() && (!bar || o.Tab < 0 || bar->isTabEnabled(o.Tab));
}

// Examples: a QPushButton named "okButton" showing "&OK" gives `okButton (QPushButton "OK")`; one
// named "ok" gives `ok (QPushButton)`; an unnamed label gives `QLabel "Total"`; a tab gives `tab
// "General"`, because the object name belongs to the bar.
QString describe(const TUiObject& o) {
    QString text = plain(shownText(o.Object, o.Tab));
    QString name = o.Tab >= 0 ? QString() : o.Object->objectName();
    QString what = QString::fromLatin1(o.Object->metaObject()->className());
    if (o.Tab >= 0)
        what = QStringLiteral("tab");
    if (name.isEmpty())
        return text.isEmpty() ? what : QStringLiteral("%1 %2").arg(what, quoted(text));
    return text.isEmpty() || sameText(text, name) ? QStringLiteral("%1 (%2)").arg(name, what)
                                                  : QStringLiteral("%1 (%2 %3)").arg(name, what, quoted(text));
}

QString windowName(QWidget* window) {
    const QString title = window->windowTitle();
    return title.isEmpty() ? QStringLiteral("the window in front") : QStringLiteral("the window \"%1\"").arg(title);
}

// Always throws, prefixing the message with the name the script used (o.Name), not the object's
// own name.
[[noreturn]] void refuse(const TUiObject& o, const QString& why) {
    throw Exception(QStringLiteral("%1 %2").arg(quoted(o.Name), why));
}

// Returns null for tab entries, so a single tab is never handled as if it were its whole tab bar.
template <class T>
T* as(const TUiObject& o) {
    return o.Tab >= 0 ? nullptr : qobject_cast<T*>(o.Object);
}

// The menus that hold the item, the outermost first.
QList<QMenu*> menuChain(QAction* action) {
    // Walks up from the item's menu through each menu's own menuAction, prepending as it goes;
    // File > Recent > item gives [File, Recent]. The contains test ends the walk if menus refer to
    // each other in a cycle.
    QList<QMenu*> chain;
    for (QMenu* menu = menuOf(action); menu && !chain.contains(menu); menu = menuOf(menu->menuAction()))
        chain.prepend(menu);
    return chain;
}

// Runs the menus' pop-up handlers, as opening them does, and checks that the item can then be
// chosen.
void openMenusOf(const TUiObject& o, QAction* action) {
    const QList<QMenu*> chain = menuChain(action);
    // aboutToShow runs outermost first, as when opening; aboutToHide then runs innermost first, as
    // when closing.
    for (QMenu* menu : chain)
        emit menu->aboutToShow();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        emit(*it)->aboutToHide();
    // Checked only after the handlers ran, since they may hide or disable the item.
    if (!action->isVisible())
        refuse(o, QStringLiteral("is hidden in its menu"));
    if (!action->isEnabled())
        refuse(o, QStringLiteral("is disabled"));
}

QString keyText(int key, Qt::KeyboardModifiers modifiers) {
    // No text is produced under Ctrl, Alt or Meta, so a shortcut such as Ctrl+C is not also typed
    // as "c".
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Delete: return QStringLiteral("\x7f");
    default: break;
    }
    // Non-character keys such as F1 have codes above 0xFFFF and get no text; codes below Space get
    // none either.
    if (key < Qt::Key_Space || key > 0xFFFF)
        return {};
    const QString text(QChar(static_cast<char16_t>(key)));
    // Qt letter key codes are the upper-case characters, so Key_A gives "a" alone and "A" with
    // Shift.
    return modifiers & Qt::ShiftModifier ? text : text.toLower();
}

QStringList itemTexts(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Builds messages like: has no item "Blue" (it has "Red", "Green"). The joiner closes and reopens
// the quotes around each item, and an empty list reads "none".
[[noreturn]] void noItem(const TUiObject& o, const QString& item, const QStringList& items) {
    refuse(o, QStringLiteral("has no item %1 (it has %2)")
                  .arg(quoted(item), items.isEmpty() ? QStringLiteral("none") : quoted(items.join(QLatin1String("\", \"")))));
}

}  // namespace

QWidget* FrontWindow(QWidget* main) {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal widget that is no longer visible is ignored, and `main` is used instead.
    return modal && modal->isVisible() ? modal : main;
}

TUiObject FindUiObject(QWidget* window, const QString& name, TFindFor purpose) {
    // A name that is blank after plain, such as "&" or spaces, is refused.
    if (plain(name).isEmpty())
        throw Exception(QStringLiteral("an object needs a name"));
    // The window itself is a candidate, so it can be named too.
    QList<TUiObject> all{{window}};
    collect(window, all);
    QList<TUiObject> pool;
    // Object names match whole and ignoring case, but without '&' removal; tab entries are skipped
    // because they share their bar's name.
    for (const TUiObject& o : all)
        if (o.Tab < 0 && o.Object->objectName().compare(name, Qt::CaseInsensitive) == 0)
            pool.append(o);
    // Shown text is consulted only when no object name matched, and only for objects that are
    // shown.
    if (pool.isEmpty())
        for (const TUiObject& o : all)
            if (isShown(window, o) && !shownText(o.Object, o.Tab).isEmpty() && sameText(shownText(o.Object, o.Tab), name))
                pool.append(o);
    if (pool.isEmpty())
        throw Exception(QStringLiteral("nothing in %1 is named or shows %2").arg(windowName(window), quoted(name)));
    // With several matches only the shown ones count, and exactly one must remain. The error lists
    // the shown matches, or all of them when none is shown.
    if (pool.size() > 1) {
        QList<TUiObject> shown;
        for (const TUiObject& o : pool)
            if (isShown(window, o))
                shown.append(o);
        if (shown.size() != 1) {
            const QList<TUiObject>& listed = shown.isEmpty() ? pool : shown;
            QStringList names;
            for (const TUiObject& o : listed)
                names << describe(o);
            throw Exception(QStringLiteral("%1 matches %2 objects in %3: %4")
                                .arg(quoted(name))
                                .arg(listed.size())
                                .arg(windowName(window), names.join(QLatin1String(", "))));
        }
        pool = shown;
    }
    TUiObject found = pool.first();
    // The script's name is kept for later messages from refuse.
    found.Name = name;
    // Reading skips both checks, and menu items are checked later by openMenusOf.
    if (purpose == TFindFor::Use && !inMenu(found)) {
        if (!isShown(window, found))
            refuse(found, QStringLiteral("(%1) is hidden").arg(describe(found)));
        if (!isEnabled(found))
            refuse(found, QStringLiteral("(%1) is disabled").arg(describe(found)));
    }
    return found;
}

void ClickObject(const TUiObject& o) {
    if (auto* bar = qobject_cast<QTabBar*>(o.Object); bar && o.Tab >= 0) {
        // tabBarClicked is emitted first, as a mouse click does; setCurrentIndex then emits
        // currentChanged only if the tab actually changes.
        emit bar->tabBarClicked(o.Tab);
        bar->setCurrentIndex(o.Tab);
    } else if (auto* action = as<QAction>(o)) {
        openMenusOf(o, action);
        action->trigger();
    } else if (auto* button = as<QAbstractButton>(o)) {
        // click() emits pressed, released and clicked, and toggles a checkable button.
        button->click();
    } else if (QTabWidget* tabs = qobject_cast<QWidget*>(o.Object) ? tabWidgetOfPage(static_cast<QWidget*>(o.Object)) : nullptr) {
        tabs->setCurrentWidget(static_cast<QWidget*>(o.Object));
    } else {
        refuse(o, QStringLiteral("(%1) cannot be clicked").arg(describe(o)));
    }
}

void CheckObject(const TUiObject& o, bool on) {
    if (auto* action = as<QAction>(o); action && action->isCheckable()) {
        // Goes through ClickObject, so the menu handlers run and the triggered and toggled signals
        // fire, and only when the state differs.
        if (action->isChecked() != on)
            ClickObject(o);
        return;
    }
    auto* button = as<QAbstractButton>(o);
    if (!button || !button->isCheckable())
        refuse(o, QStringLiteral("(%1) is not a check box").arg(describe(o)));
    if (button->isChecked() == on)
        return;
    // Clicking a checked auto-exclusive button leaves it on, so turning it off is refused.
    if (!on && button->autoExclusive())
        refuse(o, QStringLiteral("is switched off by choosing another of its group"));
    button->click();
}

void ChooseItem(const TUiObject& o, const QString& item) {
    if (auto* combo = as<QComboBox>(o)) {
        // MatchFixedString matches whole text ignoring case; the item's '&' is removed, but the
        // combo's own texts are compared as they stand.
        const int index = combo->findText(plain(item), Qt::MatchFixedString);
        if (index < 0)
            noItem(o, item, itemTexts(combo));
        // setCurrentIndex does not emit activated, so activated and textActivated are emitted by
        // hand, as a user's choice would; TColorComboBox reacts only to activated.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
        return;
    }
    if (auto* list = as<QListWidget>(o)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            if (sameText(list->item(i)->text(), item)) {
                list->setCurrentRow(i);
                emit list->itemClicked(list->item(i));
                return;
            }
            items << list->item(i)->text();
        }
        // noItem throws, so the code below is never reached for a list.
        noItem(o, item, items);
    }
    auto* tabs = as<QTabWidget>(o);
    // A tab entry still casts to its bar, so choosing works on a tab widget, a tab bar or one of
    // its tabs.
    QTabBar* bar = tabs ? tabs->tabBar() : qobject_cast<QTabBar*>(o.Object);
    if (bar) {
        QStringList items;
        for (int i = 0; i < bar->count(); ++i) {
            if (sameText(bar->tabText(i), item)) {
                // Goes through ClickObject so that tabBarClicked is emitted as well; the script's
                // name is passed on for messages.
                ClickObject({bar, i, o.Name});
                return;
            }
            items << plain(bar->tabText(i));
        }
        noItem(o, item, items);
    }
    if (auto* group = qobject_cast<QWidget*>(o.Object); group && o.Tab < 0) {
        // Covers any other widget, such as a group box; findChildren searches all descendants, and
        // a radio can be named by its text or its object name.
        const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
        if (!radios.isEmpty()) {
            QStringList items;
            for (QRadioButton* radio : radios) {
                if (sameText(radio->text(), item) || radio->objectName().compare(item, Qt::CaseInsensitive) == 0) {
                    // Only the group was checked by FindUiObject, so the chosen radio's own
                    // enabled state is checked here.
                    if (!radio->isEnabled())
                        refuse(o, QStringLiteral("has the item %1 disabled").arg(quoted(item)));
                    radio->click();
                    return;
                }
                items << plain(radio->text());
            }
            noItem(o, item, items);
        }
    }
    refuse(o, QStringLiteral("(%1) has no items to choose").arg(describe(o)));
}

void TypeText(const TUiObject& o, const QString& text) {
    QLineEdit* edit = as<QLineEdit>(o);
    auto* spin = as<QAbstractSpinBox>(o);
    // A spin box is typed into through its inner line edit.
    if (spin)
        edit = spin->findChild<QLineEdit*>();
    if (auto* combo = as<QComboBox>(o)) {
        if (!combo->isEditable())
            refuse(o, QStringLiteral("is a list to choose from, not to type in"));
        edit = combo->lineEdit();
    }
    if (edit) {
        if (edit->isReadOnly() || (spin && spin->isReadOnly()))
            refuse(o, QStringLiteral("is read-only"));
        // Selecting everything before inserting replaces the whole text, as typing over a
        // selection does; empty text clears the field.
        edit->selectAll();
        edit->insert(text);
        if (spin)
            spin->interpretText();
        return;
    }
    auto* memo = as<QPlainTextEdit>(o);
    auto* rich = as<QTextEdit>(o);
    if (memo || rich) {
        if (memo ? memo->isReadOnly() : rich->isReadOnly())
            refuse(o, QStringLiteral("is read-only"));
        QTextCursor cursor = memo ? memo->textCursor() : rich->textCursor();
        // Selects the whole document so that the insertion replaces it entirely.
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        return;
    }
    refuse(o, QStringLiteral("(%1) takes no typing").arg(describe(o)));
}

void SendKeys(QWidget* target, const QString& keys) {
    QList<QKeyCombination> presses;
    // Words are split on blanks, and each word is parsed in portable form; a word like
    // "Ctrl+A,Ctrl+B" holds two combinations, and both are added.
    for (const QString& word : keys.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QKeySequence sequence = QKeySequence::fromString(word, QKeySequence::PortableText);
        if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
            throw Exception(QStringLiteral("%1 is no key (keys read as Delete, Ctrl+C, Alt+Down, Return)").arg(quoted(word)));
        for (int i = 0; i < sequence.count(); ++i)
            presses << sequence[i];
    }
    // Blank input is refused before any event is sent.
    if (presses.isEmpty())
        throw Exception(QStringLiteral("no keys given"));
    // Each combination sends a press and then a release synchronously to the target. Example:
    // "Shift+a" carries text "A", while "Ctrl+C" carries no text.
    for (const QKeyCombination& press : presses) {
        const int key = press.key();
        const QString text = keyText(key, press.keyboardModifiers());
        QKeyEvent down(QEvent::KeyPress, key, press.keyboardModifiers(), text);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, press.keyboardModifiers(), text);
        QCoreApplication::sendEvent(target, &up);
    }
}

QWidget* FocusTarget(QWidget* window) {
    // focusWidget returns the child that last had focus even when the window is inactive; with
    // none, the window itself receives the keys.
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

QString ObjectText(const TUiObject& o) {
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // Order matters: a bar entry reads its tab, or the current tab for the whole bar, and actions
    // and buttons are read before the generic widget case.
    if (auto* bar = qobject_cast<QTabBar*>(o.Object))
        return plain(bar->tabText(o.Tab >= 0 ? o.Tab : bar->currentIndex()));
    if (auto* action = as<QAction>(o))
        return action->isCheckable() ? onOff(action->isChecked()) : plain(action->text());
    if (auto* button = as<QAbstractButton>(o))
        return button->isCheckable() ? onOff(button->isChecked()) : plain(button->text());
    if (auto* edit = as<QLineEdit>(o))
        return edit->text();
    if (auto* memo = as<QPlainTextEdit>(o))
        return memo->toPlainText();
    if (auto* rich = as<QTextEdit>(o))
        return rich->toPlainText();
    if (auto* combo = as<QComboBox>(o))
        return combo->currentText();
    if (auto* spin = as<QAbstractSpinBox>(o))
        return spin->text();
    if (auto* tabs = as<QTabWidget>(o))
        return plain(tabs->tabText(tabs->currentIndex()));
    if (auto* list = as<QListWidget>(o))
        return list->currentItem() ? list->currentItem()->text() : QString();
    if (auto* label = as<QLabel>(o))
        return plain(label->text());
    if (auto* panel = as<TPanel>(o))
        return panel->Caption();
    if (auto* progress = as<QProgressBar>(o))
        return progress->text();
    if (auto* w = qobject_cast<QWidget*>(o.Object)) {
        // For any other widget, the text of the first checked descendant radio wins, then a group
        // box's state or title, and otherwise its window title.
        for (QRadioButton* radio : w->findChildren<QRadioButton*>())
            if (radio->isChecked())
                return plain(radio->text());
        if (auto* group = qobject_cast<QGroupBox*>(w))
            return group->isCheckable() ? onOff(group->isChecked()) : plain(group->title());
        return w->windowTitle();
    }
    // Objects that are not widgets fall back to a "text" property, which is empty when absent.
    return o.Object->property("text").toString();
}

namespace {

// "NAME on|off"
std::pair<QString, bool> checkArgs(const QString& arg) {
    // The last blank splits off the state, which is case-insensitive. "Show grid on" gives ("Show
    // grid", true), and `"Show grid" OFF` gives ("Show grid", false).
    const qsizetype blank = arg.trimmed().lastIndexOf(' ');
    const QString state = arg.trimmed().mid(blank + 1).toLower();
    if (blank < 0 || (state != QLatin1String("on") && state != QLatin1String("off")))
        throw Exception(QStringLiteral("\"check\" takes NAME on|off"));
    QString name = arg.trimmed().left(blank).trimmed();
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
        name = name.mid(1, name.size() - 2);
    return {name, state == QLatin1String("on")};
}

QString unquoted(const QString& arg) {
    const auto [name, rest] = SplitName(arg);
    // The whole argument is the name unless it is exactly one quoted string: `Save As` gives "Save
    // As", `"Save As"` gives Save As, and `"a" b` stays as written, quotes included.
    return arg.trimmed().startsWith('"') && rest.isEmpty() ? name : arg.trimmed();
}

}  // namespace

bool IsWindowAction(const QString& verb) {
    static const QStringList verbs{"click", "check", "choose", "type", "key"};
    return verbs.contains(verb.toLower());
}

void CheckWindowAction(const QString& verb, const QString& arg) {
    const QString v = verb.toLower();
    // Validates without a window, so the check depends only on the text.
    if (arg.trimmed().isEmpty())
        throw Exception(QStringLiteral("\"%1\" needs an argument").arg(v));
    if (v == QLatin1String("check")) {
        checkArgs(arg);
    } else if (v == QLatin1String("choose")) {
        // choose needs an item after the name.
        if (SplitName(arg).second.isEmpty())
            throw Exception(QStringLiteral("\"choose\" takes NAME ITEM"));
    } else if (v == QLatin1String("key")) {
        const auto [name, keys] = SplitName(arg);
        // A single word is taken as the keys, meant for the focused object.
        const QString sequence = keys.isEmpty() ? name : keys;
        for (const QString& word : sequence.split(' ', Qt::SkipEmptyParts)) {
            const QKeySequence s = QKeySequence::fromString(word, QKeySequence::PortableText);
            if (s.isEmpty() || s[0].key() == Qt::Key_unknown)
                throw Exception(QStringLiteral("%1 is no key (keys read as Delete, Ctrl+C, Alt+Down, Return)").arg(quoted(word)));
        }
    } else {
        // For the other verbs, only a quote left open is caught, because SplitName throws on it.
        SplitName(arg);  // a quote left open
    }
}

void RunWindowAction(QWidget* window, const QString& verb, const QString& arg) {
    // Argument errors surface before any object lookup.
    CheckWindowAction(verb, arg);
    const QString v = verb.toLower();
    if (v == QLatin1String("click")) {
        ClickObject(FindUiObject(window, unquoted(arg)));
    } else if (v == QLatin1String("check")) {
        const auto [name, on] = checkArgs(arg);
        CheckObject(FindUiObject(window, name), on);
    } else if (v == QLatin1String("choose")) {
        const auto [name, item] = SplitName(arg);
        ChooseItem(FindUiObject(window, name), item);
    } else if (v == QLatin1String("type")) {
        const auto [name, text] = SplitName(arg);
        TypeText(FindUiObject(window, name), text);
    } else if (v == QLatin1String("key")) {
        const auto [name, keys] = SplitName(arg);
        if (keys.isEmpty()) {
            // With one word, `name` holds the keys themselves.
            SendKeys(FocusTarget(window), name);
        } else {
            const TUiObject target = FindUiObject(window, name);
            auto* widget = qobject_cast<QWidget*>(target.Object);
            // Only widgets receive key events; an action or other object is refused.
            if (!widget)
                refuse(target, QStringLiteral("(%1) takes no keys").arg(describe(target)));
            SendKeys(widget, keys);
        }
    } else {
        // Unknown verbs pass CheckWindowAction and are rejected here.
        throw Exception(QStringLiteral("unknown window action \"%1\"").arg(verb));
    }
}

std::pair<QString, QString> SplitName(const QString& text) {
    // `"Save As" now` gives ("Save As", "now"), `OK` gives ("OK", ""), and `name  rest text` gives
    // ("name", "rest text"). A quote inside a quoted name cannot be escaped.
    const QString t = text.trimmed();
    if (t.startsWith('"')) {
        const qsizetype close = t.indexOf('"', 1);
        if (close < 0)
            throw Exception(QStringLiteral("a quoted name has no closing quote"));
        return {t.mid(1, close - 1), t.mid(close + 1).trimmed()};
    }
    const qsizetype blank = t.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank < 0)
        return {t, QString()};
    return {t.left(blank), t.mid(blank + 1).trimmed()};
}

}  // namespace plat
