/*
 * Gives the form its life cycle and its face towards an ActiveX host. The constructor builds the
 * widgets, publishes the message window's handle, filters key presses for the whole application,
 * then runs FormCreate for folders and starting states and Initialize to wire the host callbacks.
 * The form's Qt events (activation, clicks, paint) call the On* callbacks, and fireEvent passes
 * them to the dispatch sink set by EventSinkChanged; with no sink nothing is sent. Key presses go
 * through OnKeyDown and OnKeyPress first, and a key the host changes is resent to its widget as a
 * new event.
 */
#include "control/BrindleImpl1.h"

#include "control/BrindleAbout.h"
#include "control/HelperU.h"
#include "platform/core/Home.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/messages/Endpoint.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/Colors.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/Panel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

using namespace plat;

// gDataFolder stays empty until FormCreate sets it.
QString gProductTitle = QStringLiteral("Vantor");
QString gDataFolder;

namespace {

// Dispatch ids of IBrindleEvents.
constexpr DISPID kOnActivate = 1, kOnClick = 2, kOnCreate = 3, kOnDblClick = 4, kOnDestroy = 5, kOnDeactivate = 6,
                 kOnKeyPress = 10, kOnPaint = 15;

QString messageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The class library's cursor numbers and the shapes they show.
std::optional<Qt::CursorShape> cursorShape(int16_t cursor) {
    // Indexed by the negated cursor number less one, so the entries must keep the numbering's
    // order.
    static const Qt::CursorShape shapes[] = {
        Qt::BlankCursor,  Qt::ArrowCursor,     Qt::CrossCursor,    Qt::IBeamCursor,   Qt::SizeAllCursor,
        Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,
        Qt::WaitCursor,   Qt::DragMoveCursor,  Qt::ForbiddenCursor, Qt::SplitHCursor,  Qt::SplitVCursor,
        Qt::DragCopyCursor, Qt::WaitCursor,    Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor,
        Qt::PointingHandCursor, Qt::SizeAllCursor};
    // For example -1 gives index 0 and BlankCursor, -11 gives 10 and WaitCursor; 0, any positive
    // number and anything below -22 fall outside the 22 entries.
    const int index = -cursor - 1;  // crNone = -1 .. crSizeAll = -22
    if (index < 0 || index >= static_cast<int>(std::size(shapes)))
        return std::nullopt;
    return shapes[index];
}

}  // namespace

// Order matters: buildForm creates the widgets FormCreate disables and stops, and Initialize sets
// the host callbacks last, so events raised while building find them empty; the handlers below
// check for that.
TBrindle::TBrindle(QWidget* parent)
    : QWidget(parent), messages_(std::make_unique<TMessageWindow>()), color_(clBtnFace) {
    setObjectName(QStringLiteral("Brindle"));
    for (TStringList* catalogue : {&ContactFields, &GroupFields, &CompanyFields, &ActivityFields, &OpportunityFields, &NoteFields})
        catalogue->SetOwnsObjects(true);
    buildForm();
    // A failure to publish is only traced; the form carries on.
    if (!PublishWindow(Handle()))
        DebugTrace(QStringLiteral("The control's window %1 is not reachable from other programs").arg(Handle()));
    // The filter sees key presses for every widget of the application; eventFilter picks out those
    // meant for the form.
    qApp->installEventFilter(this);
    FormCreate();
    Initialize();
}

TBrindle::~TBrindle() {
    // The filter goes first so no key press reaches a form being torn down.
    qApp->removeEventFilter(this);
    // destroyed_ is set by DestroyEvent, so when the host's destroy already ran, OnDestroy is not
    // run a second time.
    if (!destroyed_ && OnDestroy) {
        try {
            OnDestroy();
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("EXCEPT Destroy: ") + messageOf(e));
        }
    }
    // The widgets go before the data components they show.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

HWND TBrindle::Handle() const { return messages_->Handle(); }

QString TBrindle::Caption() const { return windowTitle(); }
void TBrindle::SetCaption(const QString& text) { setWindowTitle(text); }

// ---- properties of the ActiveX form -----------------------------------------------------------

TxBiDiMode TBrindle::BiDiMode() const { return bidi_; }

void TBrindle::SetBiDiMode(TxBiDiMode mode) {
    // A value outside the enum's range raises E_INVALIDARG and leaves the mode unchanged; every
    // mode other than bdLeftToRight lays the form out right to left.
    if (mode < bdLeftToRight || mode > bdRightToLeftReadingOnly)
        throw EOleSysError(QStringLiteral("Invalid BiDiMode %1").arg(mode), E_INVALIDARG);
    bidi_ = mode;
    setLayoutDirection(mode == bdLeftToRight ? Qt::LeftToRight : Qt::RightToLeft);
}

void TBrindle::SetCursor(int16_t cursor) {
    // The number is kept even when it has no shape; the widget then takes its parent's cursor.
    cursor_ = cursor;
    if (const auto shape = cursorShape(cursor))
        setCursor(*shape);
    else
        unsetCursor();
}

uint32_t TBrindle::Color() const { return ColorToOleColor(color_); }

void TBrindle::SetColor(uint32_t oleColor) {
    // The OLE colour is stored converted and painted as the palette's window role; Color converts
    // it back for the host.
    color_ = OleColorToColor(oleColor);
    QPalette look = palette();
    look.setColor(QPalette::Window, ColorToRGB(color_));
    setPalette(look);
}

// ---- creation ---------------------------------------------------------------------------------

void TBrindle::FormCreate() {
    // Inner try blocks keep a failure over the work folder or the Jet options from skipping the
    // states set after them; any other failure ends FormCreate early and is only traced.
    try {
        QString appData;
        EnsureTrailingBackslash(GetAppDataDir(), appData);
        gDataFolder = appData + QStringLiteral("Vantor") + PathDelim;
        if (!DirectoryExists(gDataFolder))
            ForceDirectories(gDataFolder);
        gLogFolder = gDataFolder;

        EnsureTrailingBackslash(GetConfigInstallPath(), InstallFolder);
        // The configured install path is used only when it holds OneMany2.bmp; otherwise the
        // install folder is a Brindle folder under the program files folder.
        if (InstallFolder.isEmpty() || !FileExists(InstallFolder + QStringLiteral("OneMany2.bmp"))) {
            QString programFiles;  // never empty: the folder lives under BRINDLE_HOME
            EnsureTrailingBackslash(GetProgramFilesDir(), programFiles);
            InstallFolder = programFiles + QStringLiteral("Brindle") + PathDelim;
        }

        try {
            // With an empty data folder WorkFolder keeps whatever value it had, and SettingsPath
            // follows it.
            if (!gDataFolder.isEmpty())
                WorkFolder = gDataFolder + QStringLiteral("BrTemp") + PathDelim;
            SettingsPath = WorkFolder;
            if (!DirectoryExists(WorkFolder) && !ForceDirectories(WorkFolder))
                throw EFileError(QStringLiteral("Unable to create directory ") + WorkFolder);
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("FormCreate/ForceDirs: EXCEPT: ") + messageOf(e));
        }

        bACT2005 = false;
        ACT2005Mode = false;
        TornDown = false;
        PrevRecordType = -1;
        dbIndex = 0;
        iMode = 0;
        CurrentDB.clear();
        DefaultDB.clear();

        // Hints show after the desktop's hover delay and stay while the pointer rests.

        try {
            SetJetExcelOptions();
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("FormCreate/SetJetExcelOptions: EXCEPT: ") + messageOf(e));
        }

        // These buttons start disabled, along with a hidden Navigator2 and a stopped Timer1.
        for (QToolButton* needsTable :
             {FormViewBtn, SQLBtn, LinkDBBtn, SyncDBBtn, TransActionBtn, UpdateBtn, FormsBtn, ReportsBtn, MasterDetailBtn})
            needsTable->setEnabled(false);
        Navigator2->hide();
        Timer1->stop();
        BatchBusy = false;
        InUpdateEvent = false;
        ExchangeBusy = false;
        // The string lists are members of the form and live as long as it.
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("FormCreate: EXCEPT: ") + messageOf(e));
    }
}

// Returns an empty string when the key is missing or reading fails, which sends FormCreate to its
// fallback folder.
QString TBrindle::GetConfigInstallPath() {
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BrindleCfg.exe")))
            return reg.ReadString(QStringLiteral("Path"));
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("GetConfigInstallPath: ") + messageOf(e));
    }
    return QString();
}

// Opens the key with creation allowed and writes a value only when it differs, comparing
// ImportMixedTypes without regard to case; the result is true whatever happens.
bool TBrindle::SetJetExcelOptions() {
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(QStringLiteral("\\Software\\Microsoft\\Jet\\4.0\\Engines\\Excel\\"), true)) {
            if (reg.ReadString(QStringLiteral("ImportMixedTypes")).toUpper() != QLatin1String("TEXT"))
                reg.WriteString(QStringLiteral("ImportMixedTypes"), QStringLiteral("Text"));
            if (reg.ReadInteger(QStringLiteral("TypeGuessRows")) != 0)
                reg.WriteInteger(QStringLiteral("TypeGuessRows"), 0);
        }
    } catch (...) {
        // No rights or a missing value: the options stay as they are.
    }
    return true;
}

// ---- the host's event sink -----------------------------------------------------------------------

void TBrindle::Initialize() {
    // Each callback forwards to the matching event method, which fires the host event through
    // fireEvent.
    OnActivate = [this] { ActivateEvent(); };
    OnClick = [this] { ClickEvent(); };
    OnCreate = [this] { CreateEvent(); };
    OnDblClick = [this] { DblClickEvent(); };
    OnDeactivate = [this] { DeactivateEvent(); };
    OnDestroy = [this] { DestroyEvent(); };
    OnKeyPress = [this](char& key) { KeyPressEvent(key); };
    OnPaint = [this] { PaintEvent(); };
}

// A null sink stops all events: fireEvent returns early and KeyPressEvent leaves the key alone.
void TBrindle::EventSinkChanged(IDispatch* sink) { FEvents = ComPtr<IDispatch>(sink); }

void TBrindle::fireEvent(DISPID dispid, DispArgs args) {
    const ComPtr<IDispatch> sink = FEvents;  // the host may drop it while it runs
    if (!sink)
        return;
    EXCEPINFO error;
    const HRESULT hr = sink->Invoke(dispid, DISPATCH_METHOD, args, nullptr, &error);
    // When the host gives no description, the text for the HRESULT is traced instead.
    if (FAILED(hr))
        DebugTrace(QStringLiteral("Event %1: %2").arg(dispid).arg(error.bstrDescription.isEmpty() ? OleErrorText(hr) : error.bstrDescription));
}

void TBrindle::ActivateEvent() { fireEvent(kOnActivate); }
void TBrindle::ClickEvent() { fireEvent(kOnClick); }
void TBrindle::CreateEvent() { fireEvent(kOnCreate); }
void TBrindle::DblClickEvent() { fireEvent(kOnDblClick); }
void TBrindle::DeactivateEvent() { fireEvent(kOnDeactivate); }
void TBrindle::PaintEvent() { fireEvent(kOnPaint); }

void TBrindle::DestroyEvent() {
    // Set first so the destructor does not run OnDestroy again.
    destroyed_ = true;
    DestroyAXForm();
    fireEvent(kOnDestroy);
}

void TBrindle::KeyPressEvent(char& key) {
    if (!FEvents)
        return;
    // The byte goes out unsigned, so 0xE9 is passed as 233, not -23, and by reference so the host
    // can change it.
    Variant value(static_cast<int16_t>(static_cast<uint8_t>(key)));
    fireEvent(kOnKeyPress, {Variant::ByRef(value)});
    try {
        // Only the low byte comes back: a returned 321 becomes 65.
        key = static_cast<char>(value.ToInt() & 0xFF);
    } catch (const std::exception& e) {
        DebugTrace(QStringLiteral("OnKeyPress: ") + messageOf(e));
    }
}

void TBrindle::ShowAbout() {
    TBrindleAbout about;
    Ui().ShowModal(about);
}

// ---- the form's own events ------------------------------------------------------------------------

bool TBrindle::event(QEvent* e) {
    try {
        // Activation and deactivation reach the host; every event still goes on to QWidget.
        if (e->type() == QEvent::WindowActivate && OnActivate)
            OnActivate();
        else if (e->type() == QEvent::WindowDeactivate && OnDeactivate)
            OnDeactivate();
    } catch (const std::exception& ex) {
        DebugTrace(QStringLiteral("EXCEPT Activate: ") + messageOf(ex));
    }
    return QWidget::event(e);
}

void TBrindle::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    // Runs after the base handling, once per mouse release.
    if (OnClick)
        OnClick();
}

void TBrindle::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick();
}

void TBrindle::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (OnPaint)
        OnPaint();
}

bool TBrindle::eventFilter(QObject* watched, QEvent* e) {
    // Only key presses, not the form's own replay, and only widgets.
    if (e->type() != QEvent::KeyPress || watched == replaying_ || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // The form handles keys sent to itself, and with KeyPreview also those sent to any widget
    // inside it.
    if (target != this && !(KeyPreview && isAncestorOf(target)))
        return false;
    // A key a child leaves unhandled comes up to its parents as the same event; keyEvent_ and
    // keyTarget_ remember the first stop so the key is previewed once, not again at each ancestor.
    if (e == keyEvent_ && keyTarget_ && target != keyTarget_ && target->isAncestorOf(keyTarget_))
        return false;  // passed on by the control that got it
    keyEvent_ = e;
    keyTarget_ = target;
    try {
        // Returning true swallows the key; previewKey says whether it may go on.
        return !previewKey(target, static_cast<QKeyEvent*>(e));
    } catch (const std::exception& ex) {
        DebugTrace(QStringLiteral("EXCEPT KeyPress: ") + messageOf(ex));
        return false;
    }
}

bool TBrindle::previewKey(QObject* target, QKeyEvent* key) {
    int code = key->key();
    if (OnKeyDown)
        OnKeyDown(code, key->modifiers());
    // A key-down handler that sets the code to 0 swallows the key.
    if (code == 0)
        return false;
    const QString text = key->text();
    // Keys without exactly one Latin-1 character, such as arrows with empty text, go on unchanged
    // without OnKeyPress.
    if (text.size() != 1 || text[0].unicode() > 0xFF || !OnKeyPress)
        return true;
    char ch = static_cast<char>(text[0].unicode());
    const char typed = ch;
    OnKeyPress(ch);
    // If the handler left the character alone, the original event goes on.
    if (ch == typed)
        return true;
    if (ch != 0) {
        const QChar changed(static_cast<uchar>(ch));
        // For 'a' changed to 'b', a key press with code 66 and text b is sent to the same widget
        // with the same modifiers, and replaying_ makes the filter let it through; a character
        // changed to 0 is swallowed with no replacement.
        QKeyEvent replacement(QEvent::KeyPress, changed.toUpper().unicode(), key->modifiers(), QString(changed));
        replaying_ = target;
        QCoreApplication::sendEvent(target, &replacement);
        replaying_ = nullptr;
    }
    return false;
}
