// The main window's commands on past entries and its status bar: the commands that replace
// the diary share one frame (the question about the diary tab's unsaved edits, the stamps
// to forget, the message in the status bar).

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>

#include "diary/EntryCommands.h"
#include "shell/EntryEditForm.h"
#include "shell/EntryFields.h"
#include "shell/EntryListSheet.h"
#include "shell/FileEditorSheet.h"
#include "shell/Unit1.h"
#include "shell/WindowCommandUi.h"

namespace Sumirel {

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString TimeNow() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

}  // namespace

CommandResult TSumirelForm::RunDiaryCommand(
    const std::function<CommandResult(const Settings&, CommandUi&)>& command, const QString& done) {
    // Stays NotRun when the question about unsaved diary edits is declined.
    CommandResult result = CommandResult::NotRun;
    Run([&] {
        // The command replaces the file behind the tab, whose edits would then be saved
        // over it.
        if (!DiaryEditsMayStay(U("日記ファイルのタブに保存していない変更があります。"
                                 "変更を捨てて書き込みますか？"))) {
            return;
        }
        // Settings that failed to load earlier are read again before the command uses them.
        RetryUnreadSettings();
        // Lives until the lambda returns, so the stamps are compared after the command, however it
        // ends.
        const ForgetChangedStamps forget(*this);
        WindowCommandUi ui(this);
        result = command(settings_, ui);
        if (result != CommandResult::NotRun) {
            // Discarded after a failed run too, since the command may already have touched the
            // file.
            DiaryFileSheet->DiscardEdits();
            // For example "書き込みました 14:05", or "書き込み失敗 14:05" on failure.
            ShowStatus((result == CommandResult::Succeeded ? done : U("書き込み失敗")) + " " +
                       TimeNow());
        }
    });
    // Only a visible list is reloaded here; entering the tab later reloads it in
    // PageControlChange.
    if (result != CommandResult::NotRun && PageControl->currentWidget() == EntryListTab) {
        Run([this] { EntryListTab->Reload(settings_); });
    }
    return result;
}

void TSumirelForm::OpenPastEntry() {
    const PastEntry* selected = EntryListTab->CurrentEntry();
    if (selected == nullptr) {
        return;
    }
    // A copy, because a run reloads the list, which clears entries_ and would leave selected
    // dangling; the lambda holds opened by reference, valid while exec runs.
    const PastEntry opened = *selected;
    TEntryEditForm form(this, opened.Entry, WrapContents1->isChecked(), ActionList1,
                        [this, &opened](const SDiary& entry) {
                            const EntryChange change{opened.Anchor, opened.Block, entry};
                            return RunDiaryCommand(
                                       [&change](const Settings& settings, CommandUi& ui) {
                                           return ChangeEntryCommand(settings, change, ui);
                                       },
                                       U("書き込みました")) != CommandResult::NotRun;
                        });
    form.exec();
}

void TSumirelForm::DeletePastEntry() {
    const PastEntry* selected = EntryListTab->CurrentEntry();
    if (selected == nullptr) {
        return;
    }
    // No entry in the change means the entry's block is removed.
    const EntryChange change{selected->Anchor, selected->Block, std::nullopt};
    RunDiaryCommand([&change](const Settings& settings,
                              CommandUi& ui) { return ChangeEntryCommand(settings, change, ui); },
                    U("削除しました"));
}

void TSumirelForm::WrapContents1Click(bool wrap) {
    SetContentsWrap(*ContentsEdit, wrap);
}

void TSumirelForm::ShowStatus(const QString& message) {
    // A temporary hint would cover the label, so it is cleared first.
    statusBar()->clearMessage();
    StatusLabel->setText(message);
}

QString TSumirelForm::StatusText() const {
    return StatusLabel->text();
}

}  // namespace Sumirel
