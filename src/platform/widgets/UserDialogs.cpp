/*
 * Implements the dialogs interface with Qt's modal message boxes, a password dialog and the file
 * dialog, and holds which implementation Dialogs() returns. Each method builds its box on the
 * stack and runs it with exec, so it returns only after the user answers. Dialogs() hands out the
 * double installed by SetDialogs, or else the built-in Qt implementation. FitMessageBoxToTitle
 * widens a box with a spacer and is called on every box built here except the Save/Discard/Cancel
 * one.
 */
#include "platform/widgets/UserDialogs.h"

#include "platform/widgets/FormStyle.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace Sumirel {

namespace {

class QtDialogs final : public UserDialogs {
public:
    bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        // Yes is the default button, so Enter answers yes; any other result gives false.
        box.setDefaultButton(QMessageBox::Yes);
        FitMessageBoxToTitle(box);
        return box.exec() == QMessageBox::Yes;
    }

    SaveAnswer AskSaveDiscardCancel(QWidget* parent, const QString& caption,
                                    const QString& text) override {
        // The static box returns the clicked button, with Save as the one Enter picks; any result
        // other than Save or Discard falls to default and gives Cancel.
        switch (QMessageBox::warning(parent, caption, text,
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                     QMessageBox::Save)) {
            case QMessageBox::Save:
                return SaveAnswer::Save;
            case QMessageBox::Discard:
                return SaveAnswer::Discard;
            default:
                return SaveAnswer::Cancel;
        }
    }

    void ShowMessage(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
        FitMessageBoxToTitle(box);
        // The box takes its final size, including the spacer just added, before it is centred, so
        // the centring works on the size it will be shown at.
        box.adjustSize();
        CentreOnScreen(box);
        box.exec();
    }

    void ShowError(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
        FitMessageBoxToTitle(box);
        box.exec();
    }

    std::optional<PasswordAnswer> AskPassword(QWidget* parent, const QString& caption,
                                              const QString& text,
                                              const QString& keepCaption) override {
        // The dialog lives on the stack and every control below is its child, so all are freed
        // when the function returns; the field's text is read before that.
        QDialog box(parent);
        box.setWindowTitle(caption);
        ApplyFormFont(box);
        auto* rows = new QVBoxLayout(&box);
        rows->addWidget(new QLabel(text, &box));
        auto* field = new QLineEdit(&box);
        field->setEchoMode(QLineEdit::Password);
        rows->addWidget(field);
        // Stays null when no caption was given, and the answer's keep flag is then false.
        QCheckBox* keep = nullptr;
        if (!keepCaption.isEmpty()) {
            keep = new QCheckBox(keepCaption, &box);
            rows->addWidget(keep);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        rows->addWidget(buttons);
        field->setFocus();
        if (box.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return PasswordAnswer{field->text(), keep != nullptr && keep->isChecked()};
    }

    QStringList OpenFiles(QWidget* parent, const OpenRequest& request) override {
        QFileDialog dialog(parent, request.caption);
        dialog.setNameFilter(request.filter);
        dialog.setDefaultSuffix(request.defaultSuffix);
        // A single choice uses AnyFile, which also accepts a name that does not exist yet; a
        // multiple choice requires existing files.
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A start file gives both the folder the dialog opens in and the preselected name:
        // "/data/site/index.txt" opens in "/data/site" with "index.txt" selected.
        if (!request.startFile.isEmpty()) {
            const QFileInfo start(request.startFile);
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
        if (dialog.exec() != QDialog::Accepted) {
            return {};
        }
        return dialog.selectedFiles();
    }

    void OpenExternal(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

UserDialogs* g_installed = nullptr;

}  // namespace

void FitMessageBoxToTitle(QMessageBox& box) {
    // The title bar holds the title as the window manager shows it (Qt adds the program's
    // name to it), the window's icon and its buttons; the bar's font is unknown here, so the
    // title is measured generously in the box's own.
    QString title = box.windowTitle();
    // The display name is appended only when set and not already the whole title: title "エラー" with
    // program "Sumirel" measures "エラー — Sumirel".
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && title != program) {
        title += QStringLiteral(" \u2014 ") + program;
    }
    // A quarter is added for the unknown title font and 120 pixels for icon and buttons: a title
    // 200 pixels wide asks for 200*5/4+120 = 370.
    const int width = QFontMetrics(box.font()).horizontalAdvance(title) * 5 / 4 + 120;
    // The spacer goes in a new bottom row across every column, with zero and fixed height, so it
    // widens the box without making it taller; a box whose layout is not a grid is left as it is.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

UserDialogs& Dialogs() {
    // The Qt implementation is built on the first call and lasts for the rest of the program; an
    // installed double is not owned, so it must outlive its installation.
    static QtDialogs real;
    return g_installed != nullptr ? *g_installed : real;
}

void SetDialogs(UserDialogs* dialogs) {
    g_installed = dialogs;
}

}  // namespace Sumirel
