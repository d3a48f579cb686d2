#pragma once
// The main window: the entry tab with the Write and Rebuild buttons, the preview and the two
// file editors, the menus. It holds the settings last loaded from the settings file; every
// command reads them from here.

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diary/Commands.h"
#include "platform/qt/DialUp.h"
#include "platform/widgets/PreviewView.h"
#include "platform/widgets/SumirelApplication.h"
#include "settings/Settings.h"
#include "transfer/ftp/FtpClient.h"

class QAction;
class QTimer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace Sumirel {

class EditActions;
class EntryListSheet;
class FileEditorSheet;
class PictureInsert;

class TSumirelForm : public QMainWindow {
    Q_OBJECT
public:
    // `ras` is the dial-up facility; without one the system's is used.
    explicit TSumirelForm(PreviewFactory previewFactory = CreatePreviewView,
                          std::unique_ptr<DialUp> ras = nullptr, QWidget* parent = nullptr);
    ~TSumirelForm() override;

    // Event handlers and commands.
    void FormShow();
    void FillTodayDate();
    void WriteButtonClick();
    void ReBuildButtonClick();
    void PageControlChange(int index);
    void ShowPreview();
    void LoadTemplateEditor();
    void LoadDiaryEditor();
    void TemplateSaveButtonClick();
    void DiarySaveButtonClick();
    // Ctrl+S: saves the editor tab that is shown, if any.
    void SaveCurrentTab();
    // Writes the entry form's draft now (the timer does so 2 seconds after the last change).
    void SaveDraftNow();
    void Help1Click();
    void About1Click();
    void Exit1Click();
    void FTPP1Click();
    // Uploads the site: what changed, or with `sendAll` every file.
    void Upload(bool sendAll);
    void S1Click();
    void FTP1Click();
    // The entry list's commands on the selected entry.
    void OpenPastEntry();
    void DeletePastEntry();
    // Turns the contents box's line wrapping on or off (remembered with the window's place).
    void WrapContents1Click(bool wrap);
    // What the last command did, in the status bar; replaces the message before it.
    void ShowStatus(const QString& message);
    QString StatusText() const;

    void LoadSettings(const std::string& iniFileName);
    // After a settings file that could not be read, reads it again: the command then says
    // why it cannot run instead of doing nothing, and a file mended meanwhile is used.
    void RetryUnreadSettings();
    const Settings& CurrentSettings() const { return settings_; }
    // The port the FTP client holds: the default of the settings file's Port.
    std::int32_t FtpPort() const;

    // Controls, under the names of the window's layout.
    QTabWidget* PageControl;
    QWidget* MainSheet;
    QWidget* PreViewSheet;
    FileEditorSheet* TemplateSheet;
    FileEditorSheet* DiaryFileSheet;
    EntryListSheet* EntryListTab;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* DateEdit;
    QLineEdit* WheatherEdit;
    QLineEdit* TitleEdit;
    QPlainTextEdit* ContentsEdit;
    QPushButton* WriteButton;
    QPushButton* ReBuildButton;
    QPushButton* PictureButton;
    PictureInsert* Pictures;  // 画像を挿入: the button, the menu command and drops
    QPlainTextEdit* TemplateEditor;
    QPushButton* TemplateSaveButton;
    QPlainTextEdit* DiaryEditor;
    QPushButton* DiarySaveButton;
    QAction* FTPP1;
    QAction* FTPAll1;
    QAction* Exit1;
    QAction* S1;
    QAction* FTP1;
    QAction* Help1;
    QAction* About1;
    QAction* WrapContents1;
    QLabel* StatusLabel;
    QAction* SaveTab;
    QTimer* DraftTimer;
    EditActions* ActionList1;
    PreviewView* WB = nullptr;  // created when the preview tab is first shown
    std::unique_ptr<FtpClient> FTP;
    std::unique_ptr<DialUp> RAS;

    // Own fields.
    std::string IniFileName;
    std::int32_t PreviewFileAge = 0;
    std::int32_t TemplateFileAge = 0;
    std::int32_t DiaryFileAge = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildMenus();
    void BuildMainSheet();
    void WatchEntryForm();
    void RestoreDraft();
    void UpdateTabCaption(FileEditorSheet* sheet, const QString& caption);
    // Saves a tab holding the lock of the diary; false when declined or failed.
    bool SaveSheet(FileEditorSheet& sheet, const std::string& fileName);
    // Asks before Write or Rebuild while the diary tab holds unsaved edits.
    bool DiaryEditsMayStay(const QString& question);
    // The size, position and tab of the last run (see WindowPlace.h).
    void RestoreWindowPlace();
    void SaveWindowPlace() const;
    // Runs a command that replaces the diary: asks first while the diary tab holds unsaved
    // edits, reloads what the command changed, and says in the status bar what it did
    // (`done` and the time). NotRun when declined or when the command raised an error.
    CommandResult RunDiaryCommand(
        const std::function<CommandResult(const Settings&, CommandUi&)>& command,
        const QString& done);
    // Runs a command; an error it raises is shown by the application's top-level handler.
    template <typename Command>
    void Run(Command&& command) {
        try {
            command();
        } catch (...) {
            SumirelApplication::ShowCurrentException();
        }
    }

    class ForgetChangedStamps {
    public:
        explicit ForgetChangedStamps(TSumirelForm& form);
        ~ForgetChangedStamps();

    private:
        TSumirelForm& form_;
        std::string diary_;
        std::string page_;
    };

    Settings settings_;
    bool settingsRead_ = false;  // settings_ holds the settings file's keys, not a failed read
    PreviewFactory previewFactory_;
    std::unique_ptr<PreviewView> preview_;
    bool shown_ = false;
    bool fillingForm_ = false;  // the program, not the user, is changing the entry form
    int restoredTab_ = 0;
};

}  // namespace Sumirel
