#pragma once
// A user's hands on the program's windows, for scripts and unattended runs: finding an object
// in the window in front and clicking, checking, choosing, typing, pressing keys and reading
// what it shows, with the events a user's actions cause.
//
// Objects are found in one window (not in the other windows it owns, but in its pop-up menus)
// by object name, else by the text they show (buttons, menu items, labels, group titles, tabs,
// panels), ignoring case and "&". A name that matches nothing, or several objects that are
// shown, or an object that is hidden or disabled, raises plat::Exception saying which.
#include <QString>
#include <utility>

class QObject;
class QWidget;

namespace plat {

// The window a user acts on: the top-most modal dialog that is shown, else `main`.
QWidget* FrontWindow(QWidget* main);

// An object of a window: a widget, an action (menu item or command) or a tab of a tab bar.
struct TUiObject {
    QObject* Object = nullptr;
    int Tab = -1;  // the tab, when Object is a tab bar
    QString Name{};  // as the script named it
};

enum class TFindFor { Use, Reading };

// For Use the object must be shown and enabled (a menu item: after its menu's pop-up handler
// ran, when it is clicked); Reading finds hidden and disabled objects too.
TUiObject FindUiObject(QWidget* window, const QString& name, TFindFor purpose = TFindFor::Use);

// A button, tool button, check box, radio button, menu item or command, tab or tab page.
// A menu item's menus run their pop-up handlers first, as a user's right click does.
void ClickObject(const TUiObject& object);
// A check box, checkable button or checkable menu item to the state given.
void CheckObject(const TUiObject& object, bool on);
// The item of that text (ignoring case and "&") of a combo box, list, tab widget or tab bar, or
// the radio button of a group.
void ChooseItem(const TUiObject& object, const QString& item);
// Replaces the text of a line edit, memo, spin box or editable combo box as a user typing it
// does (the text-edited and changed events follow).
void TypeText(const TUiObject& object, const QString& text);
// Presses and releases each key sequence of `keys` (blank-separated, e.g. "Ctrl+A Delete") on
// the widget; unhandled keys go on to its parents as a user's do.
void SendKeys(QWidget* target, const QString& keys);
// The object's text, caption or current item; "on" or "off" for what can be checked.
QString ObjectText(const TUiObject& object);
// The widget that would take the keys in the window: its focus widget, else the window.
QWidget* FocusTarget(QWidget* window);

// The window actions of scripts and answer files, by their verb (ignoring case):
//   click NAME           check NAME on|off      choose NAME ITEM
//   type NAME [TEXT]     key [NAME] KEYS        (one word: the keys, for the focused object)
bool IsWindowAction(const QString& verb);
// Raises plat::Exception when the argument is not of the verb's form.
void CheckWindowAction(const QString& verb, const QString& arg);
void RunWindowAction(QWidget* window, const QString& verb, const QString& arg);

// "NAME REST": NAME is the first word, or the text between double quotes when it starts with
// one; REST is the remainder without its leading blanks.
std::pair<QString, QString> SplitName(const QString& text);

}  // namespace plat
