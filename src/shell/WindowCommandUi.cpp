#include "shell/WindowCommandUi.h"

#include <QApplication>

#include "diary/Messages.h"
#include "platform/qt/MemoText.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/UserDialogs.h"

namespace Sumirel {

namespace {

QString AppTitle() {
    return QApplication::applicationDisplayName();
}

}  // namespace

bool WindowCommandUi::AskYesNo(const std::string& question) {
    return Dialogs().AskYesNo(owner_, FromShiftJis(Messages::kWarningCaption),
                              MemoDisplayText(question));
}

void WindowCommandUi::ShowClosingMessage(const std::string& message) {
    // The entry is stored although the Write failed: saying only 書き込み失敗 would have the
    // user write it a second time.
    const bool stored = message == Messages::kWriteFailed;
    Dialogs().ShowMessage(owner_, AppTitle(),
                          MemoDisplayText(stored ? Messages::kWriteFailedStored : message));
}

void WindowCommandUi::ShowError(const std::string& message) {
    Dialogs().ShowError(owner_, FromShiftJis(Messages::kErrorCaption), MemoDisplayText(message));
}

void WindowCommandUi::ShowEngineMessage(const std::string& message) {
    Dialogs().ShowMessage(owner_, AppTitle(), FromShiftJis(message));
}

}  // namespace Sumirel
