// BrindleCfg: declares the control's tab to ACT! (see MainxU.h for its command line and exit
// codes). BRINDLE_UI_ANSWERS may name a file of answers that its dialogs and messages take
// instead of a human.
#include "platform/ui/UiAnswers.h"
#include "tabinstaller/AxFormU.h"
#include "tabinstaller/MainxU.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle Config"));
    try {
        plat::BindUiAnswersFromEnvironment();
    } catch (const std::exception& e) {
        brcfg::Tell(QString::fromUtf8(e.what()));
        return brcfg::exNotDone;
    }
    brcfg::TForm1 form(app.arguments().mid(1));
    return form.FormCreate();
}
