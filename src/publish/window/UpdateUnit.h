#pragma once
// The upload window: a small modal window that logs each step of the upload, shows its
// progress under the log and has one button, Cancel. It dials first when asked to, then runs
// the transfer step and closes itself when every file was sent. Cancel cuts the transfer
// under way off at once. After a failure or a cancel it stays open with its log, the reason
// and what became of the site, its button reading 閉じる, until the user closes it.

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/ChangedOnly.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Sumirel {

class DialUp;
class UploadClient;
struct ServerIdentity;
struct UploadProgress;

class TUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* owner = nullptr);
    ~TUpdateForm() override;

    void FormActivate();
    void Button1Click();
    void StartDialUp();
    void DialUpConnected();
    void RunTransfer();

    // Binds the dial-up component's connected notification to this window only; the binding
    // ends with the window, so it can never reach a destroyed one.
    void BindDialUp(DialUp* dialUp);

    QPlainTextEdit* Memo;
    QPushButton* Button1;
    QProgressBar* ProgressBar;
    QLabel* ProgressLabel;  // the current file, the speed and the time left

    UploadClient* FtpClient_ = nullptr;
    // The settings file a newly trusted fingerprint is stored in; empty: not stored.
    std::string IniFileName;
    DialUp* DialUpLink = nullptr;
    std::string RemoteDir;
    std::vector<std::string> SendFiles;
    std::vector<std::string> RemoteNames;         // as UploadPlan's
    std::optional<ChangedOnlySetup> ChangedOnly;  // as UploadPlan's
    int Connections = 1;                          // as UploadPlan's
    std::function<std::unique_ptr<UploadClient>()> MakeClient;
    bool UseDialUp = false;
    bool HangUpAfter = false;
    bool Aborted = false;
    bool Started = false;
    bool DialConnected = false;

    // The outcome, for the opener: whether every file was sent, how many were, and the
    // fingerprint the user chose to trust during this upload (empty when none).
    bool Succeeded = false;
    int FilesSent = 0;
    std::string TrustedFingerprint;
    // After a cancelled or failed upload, the line for the main window's status bar (whether
    // the site changed); empty after success.
    std::string Summary;

    // The log as Shift-JIS lines, as the window shows them.
    std::vector<std::string> LogLines() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Ends the modal run now, or once the FTP step has returned when it is at work.
    void RequestClose();
    // The failure is shown: the window waits for the user, its button closes it.
    void ShowFinishedWithFailure();
    bool AskTrust(const ServerIdentity& identity);
    // The passphrase of an encrypted SSH key: the keyring's at first, else asked in a
    // password box that can keep the answer there.
    std::optional<std::string> AskPassphrase(const std::string& keyPath, bool again);
    void UpdateProgress();

    bool transferring_ = false;
    bool finished_ = false;
    std::unique_ptr<UploadProgress> progress_;
    QTimer* progressTimer_;
    QElapsedTimer clock_;
};

}  // namespace Sumirel
