/*
 * Finds the help file, shows it in one help window at a time, and binds F1 in a window to a place
 * in it. ShowHelp keeps the open window in a static guarded pointer, so a second request reuses
 * that window and only moves it to the asked fragment. Links clicked in the browser come back
 * through OpenLink, which keeps local pages in the browser and hands anything else to the dialogs
 * interface.
 */
#include "platform/widgets/HelpWindow.h"

#include <QAction>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/FileIO.h"
#include "platform/widgets/FormStyle.h"
#include "platform/widgets/UserDialogs.h"

namespace Sumirel {

// The first candidate that exists wins, and each is normalised before it is turned back into text.
// An empty string, when neither exists, is what ShowHelp reports as an error.
std::string HelpFileName() {
    const std::filesystem::path program = NativePath(ExecutableFolder());
    for (const std::filesystem::path& candidate :
         {program / "sumirel.hlp", program.parent_path() / "share/sumirel/sumirel.hlp"}) {
        const std::string name = TextFromNativePath(candidate.lexically_normal());
        if (FileExists(name)) {
            return name;
        }
    }
    return {};
}

THelpWindow::THelpWindow(const QUrl& helpFile, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle(QString::fromUtf8("Sumirel ヘルプ"));
    setAttribute(Qt::WA_DeleteOnClose);
    Browser = new QTextBrowser(this);
    Browser->setObjectName("HelpBrowser");
    // Links are followed here, so that web and mail links reach the desktop, not the browser.
    Browser->setOpenLinks(false);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpWindow::OpenLink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    // HtmlResource makes the browser read the file as HTML, since the ".hlp" extension does not
    // say so.
    Browser->setSource(helpFile, QTextDocument::HtmlResource);
    resize(560, 480);
}

void THelpWindow::OpenLink(const QUrl& link) {
    // Relative links are resolved against the page being shown, so a link to another page beside
    // the help file becomes a local file and stays in this window.
    const QUrl target = Browser->source().resolved(link);
    if (target.isLocalFile()) {
        Browser->setSource(target, QTextDocument::HtmlResource);
    } else {
        Dialogs().OpenExternal(target);
    }
}

void ShowHelp(QWidget* owner, const QString& section) {
    // The window deletes itself on close (WA_DeleteOnClose), after which this pointer reads null
    // and the next call builds a new window.
    static QPointer<THelpWindow> open;
    QWidget* outermost = owner;
    // Parenting to the top-level ancestor keeps the help window alive after a dialog that asked
    // for it closes; a null owner gives a window without a parent.
    while (outermost != nullptr && outermost->parentWidget() != nullptr) {
        outermost = outermost->parentWidget();
    }
    if (open.isNull()) {
        const std::string file = HelpFileName();
        if (file.empty()) {
            Dialogs().ShowError(owner, QString::fromUtf8("エラー"),
                                QString::fromUtf8("ヘルプファイル sumirel.hlp が見つかりません"));
            return;
        }
        open = new THelpWindow(
            QUrl::fromLocalFile(QString::fromStdString(NativePath(file).string())), outermost);
        CentreOnScreen(*open);
    }
    QUrl place = open->Browser->source();
    // An empty section clears the fragment, so the page shows from its start; setSource is skipped
    // when the address is unchanged.
    place.setFragment(section.isEmpty() ? QString() : section);
    if (place != open->Browser->source()) {
        open->Browser->setSource(place, QTextDocument::HtmlResource);
    }
    open->show();
    open->raise();
    open->activateWindow();
}

void AddHelpKey(QWidget* window, const QString& section) {
    auto* help = new QAction(window);
    help->setObjectName("HelpKey");
    help->setShortcut(Qt::Key_F1);
    // This limits F1 to this window and its children, so each window's F1 opens its own section;
    // the connection's context is the window, so it ends with the window.
    help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(help);
    QObject::connect(help, &QAction::triggered, window,
                     [window, section] { ShowHelp(window, section); });
}

}  // namespace Sumirel
