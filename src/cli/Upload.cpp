#include "cli/Upload.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cctype>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "cli/CliMessages.h"
#include "cli/ConsoleText.h"
#include "cli/Password.h"
#include "cli/RunCli.h"
#include "cli/StopSignals.h"
#include "platform/FileIO.h"
#include "platform/Sha256.h"
#include "platform/qt/DialUp.h"
#include "platform/qt/ShiftJisCodec.h"
#include "publish/ChangePlan.h"
#include "publish/ChangedOnly.h"
#include "publish/UploadMessages.h"
#include "publish/UploadSequence.h"
#include "publish/UploadSetup.h"
#include "settings/LoadSettings.h"
#include "transfer/TransferFacts.h"
#include "transfer/UploadClient.h"

namespace SumirelCli {

namespace {

constexpr char kProgram[] = "sumirel-cli: ";

namespace M = CliMessages;

// The self-updating progress line on a terminal's standard error: percentage, bytes, speed.
class TerminalProgress {
public:
    TerminalProgress(const Sumirel::UploadProgress& progress, std::ostream& err)
        : progress_(progress), err_(err) {
        clock_.start();
        timer_.setInterval(250);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Draw(); });
        timer_.start();
    }
    ~TerminalProgress() { Erase(); }

    // Makes room for a line of the log.
    void Erase() {
        if (shown_) {
            err_ << "\r\033[K";
            err_.flush();
            shown_ = false;
        }
    }

private:
    void Draw() {
        const std::int64_t total = progress_.TotalBytes;
        const std::int64_t sent = progress_.SentBytes;
        if (progress_.FileIndex < 0) {
            return;
        }
        const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
        const double mb = 1024.0 * 1024.0;
        char line[128];
        std::snprintf(line, sizeof line, "\r%3d%%  %.1f / %.1f MB  %.1f MB/s\033[K",
                      total > 0 ? static_cast<int>(sent * 100 / total) : 100,
                      static_cast<double>(sent) / mb, static_cast<double>(total) / mb,
                      seconds > 0 ? static_cast<double>(sent) / mb / seconds : 0.0);
        err_ << line;
        err_.flush();
        shown_ = true;
    }

    const Sumirel::UploadProgress& progress_;
    std::ostream& err_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool shown_ = false;
};

class ConsoleLog final : public Sumirel::UploadLog {
public:
    ConsoleLog(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    // The window clears its log when the FTP step begins; printed lines stay.
    void Clear() override {}
    void Add(const std::string& line) override {
        if (progress != nullptr) {
            progress->Erase();
        }
        out_ << ConsoleFromShiftJis(line) << '\n';
        out_.flush();
    }
    // Why it failed goes where errors go, so that cron mails it.
    void AddReason(const std::string& line) override {
        if (progress != nullptr) {
            progress->Erase();
        }
        err_ << kProgram << ConsoleFromShiftJis(line) << '\n';
        err_.flush();
    }

    TerminalProgress* progress = nullptr;

private:
    std::ostream& out_;
    std::ostream& err_;
};

// The settings file's name in quotes, for a message filled in as Shift-JIS.
std::string QuotedShiftJis(const std::string& iniFileName) {
    std::string quoted = "\"";
    quoted += iniFileName;
    quoted += '"';
    return quoted;
}

// What the changed-only upload would decide: from the server's manifest and listing, or from
// the local copy when told so, when a dial would be needed, or when the server cannot be
// read. Says which on `out`.
Sumirel::ChangePlan PlanForDryRun(Sumirel::UploadClient& client, const Sumirel::UploadPlan& plan,
                                  std::vector<Sumirel::LocalFile> files, bool offline,
                                  std::ostream& out) {
    const Sumirel::ChangedOnlySetup& setup = *plan.ChangedOnly;
    if (offline || plan.UseDialUp) {
        out << Say(offline ? M::kDryRunOffline : M::kDryRunDialUpOffline) << '\n';
        return Sumirel::PlanChanges(Sumirel::ReadLocalView(std::move(files), setup));
    }
    out << Say(M::kDryRunReadsServer) << '\n';
    out.flush();
    try {
        client.Connect();
        if (!plan.RemoteDir.empty()) {
            client.ChangeDir(plan.RemoteDir);
        }
        Sumirel::ServerView view = Sumirel::ReadServerView(client, files, setup);
        client.Disconnect();
        return Sumirel::PlanChanges(view.Input);
    } catch (const Sumirel::UploadError& error) {
        client.Disconnect();
        out << Say(M::kDryRunServerUnread, {error.what()}) << '\n';
        return Sumirel::PlanChanges(Sumirel::ReadLocalView(std::move(files), setup));
    }
}

// Prints what an upload would send, and with a manifest what is new, changed, unchanged or
// to delete; dials nothing.
int DryRun(const Sumirel::Settings& settings, Sumirel::UploadClient& client,
           const Sumirel::UploadPlan& plan, bool offline, std::ostream& out, std::ostream& err) {
    const Sumirel::ConnectionOptions options = Sumirel::UploadConnection(settings.Ftp);
    out << Say(M::kDryRunHeader,
               {Sumirel::ProtocolName(settings.Ftp), options.Host, std::to_string(options.Port),
                plan.RemoteDir.empty() ? std::string(M::kLoginFolder) : plan.RemoteDir})
        << '\n';
    std::vector<std::optional<Sumirel::FileDigest>> digests;
    bool allReadable = true;
    for (const std::string& path : plan.SendFiles) {
        try {
            digests.push_back(Sumirel::DigestFile(path));
        } catch (const Sumirel::FileError&) {
            digests.emplace_back();
            allReadable = false;
        }
    }
    // A name outside the remote folder, or two files that would land on one name, stop a
    // real upload before it connects.
    const std::string clash = Sumirel::PlanProblem(plan);
    std::optional<Sumirel::ChangePlan> changes;
    if (plan.ChangedOnly && allReadable && clash.empty()) {
        std::vector<Sumirel::LocalFile> files;
        for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
            files.push_back({plan.SendFiles[i], Sumirel::PlannedRemoteName(plan, i),
                             digests[i]->Size, digests[i]->Sha256});
        }
        changes = PlanForDryRun(client, plan, std::move(files), offline, out);
        for (const std::string& note : changes->Notes) {
            out << ConsoleFromShiftJis(note) << '\n';
        }
    }
    for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
        out << ConsoleFromShiftJis(plan.SendFiles[i]) << "\t";
        if (digests[i]) {
            out << Say(M::kBytes, {std::to_string(digests[i]->Size)});
        } else {
            out << Say(M::kMissingOrUnreadable);
        }
        out << "\t-> " << ConsoleFromShiftJis(Sumirel::PlannedRemoteName(plan, i));
        if (changes) {
            out << '\t' << ConsoleFromShiftJis(Sumirel::DecisionWord(changes->Files[i].Decision));
        }
        out << '\n';
    }
    if (changes) {
        for (const std::string& name : changes->ToDelete) {
            out << ConsoleFromShiftJis(Sumirel::DeleteLine(name)) << '\n';
        }
        out << ConsoleFromShiftJis(Sumirel::SummaryLine(*changes)) << '\n';
    }
    out.flush();
    if (!clash.empty()) {
        err << kProgram << ConsoleFromShiftJis(clash) << '\n';
    }
    if (!allReadable) {
        err << kProgram << Say(M::kDryRunWouldFail) << '\n';
    }
    if (!clash.empty() || !allReadable) {
        return kNotDone;
    }
    return kSucceeded;
}

// Dials and waits for the connection; false when it could not start, did not connect or a
// stop signal came first.
bool Dial(Sumirel::DialUp& dialUp, ConsoleLog& log, StopSignals& stop) {
    log.Add(Sumirel::UploadMessages::kConnecting);
    QEventLoop loop;
    bool connected = false;
    QObject::connect(&dialUp, &Sumirel::DialUp::Connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    QObject::connect(&stop, &StopSignals::Stopped, &loop, &QEventLoop::quit);
    QTimer::singleShot(kDialTimeout, &loop, &QEventLoop::quit);
    try {
        dialUp.Connect();
    } catch (const std::exception& error) {
        log.Add(Sumirel::UploadMessages::kFailed);
        log.AddReason(error.what());
        dialUp.DisConnect();
        return false;
    }
    if (stop.Received() == 0) {
        loop.exec();
    }
    if (!connected || stop.Received() != 0) {
        connected = false;
        log.Add(Sumirel::UploadMessages::kFailed);
        // A stop signal has its own message at the end.
        if (stop.Received() == 0) {
            log.AddReason(M::kDialTimedOut);
        }
        dialUp.DisConnect();
    }
    return connected;
}

// The client the settings' protocol asks for; null after telling why there is none.
std::unique_ptr<Sumirel::UploadClient> ClientFor(const Sumirel::Settings& settings,
                                                 std::ostream& err, const char* consequence) {
    try {
        return Sumirel::CreateUploadClient(settings.Ftp);
    } catch (const Sumirel::UnknownProtocolError& error) {
        err << kProgram << ConsoleFromShiftJis(error.what()) << consequence << '\n';
        return nullptr;
    }
}

// Where the password of a failed login came from, so that the user knows which one to fix.
void SayPasswordSource(Sumirel::PasswordSource source,
                       const std::optional<std::string>& passwordFile,
                       const std::string& iniFileName, std::ostream& err) {
    err << kProgram;
    if (passwordFile.has_value()) {
        err << Say(M::kPasswordFromFile, {Sjis(*passwordFile)}) << '\n';
        return;
    }
    switch (source) {
        case Sumirel::PasswordSource::Keyring:
            err << Say(M::kPasswordFromKeyring) << '\n';
            return;
        case Sumirel::PasswordSource::SettingsFile:
            err << Say(M::kPasswordFromIni, {QuotedShiftJis(iniFileName)});
            break;
        case Sumirel::PasswordSource::None:
            err << Say(M::kPasswordEmpty);
            break;
    }
    if (!Sumirel::KeyringAvailable()) {
        err << ' ' << Say(M::kKeyringUnreachable);
    }
    err << '\n';
}

}  // namespace

void EnsureApplication(std::unique_ptr<QCoreApplication>& app) {
    // The client's waits run event loops, which need an application object.
    static int argc = 1;
    static char name[] = "sumirel-cli";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
}

int Upload(const std::string& iniFileName, const UploadRequest& request,
           const std::optional<std::string>& passwordFile, std::ostream& out, std::ostream& err) {
    std::unique_ptr<QCoreApplication> app;
    EnsureApplication(app);

    std::optional<std::string> filePassword;
    if (passwordFile.has_value()) {
        filePassword = ReadPasswordFile(FileNameFromConsole(*passwordFile), err);
        if (!filePassword.has_value()) {
            return kNotDone;
        }
    }
    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    const std::unique_ptr<Sumirel::UploadClient> client =
        ClientFor(settings, err, (" " + Say(M::kNothingSent)).c_str());
    if (!client) {
        return kNotDone;
    }
    std::unique_ptr<Sumirel::DialUp> dialUp;
    const bool dryRun = request.dryRun;
    if (settings.Ftp.DialUp && !dryRun) {
        dialUp = Sumirel::CreateSystemDialUp();
    }
    Sumirel::UploadSetup setup = Sumirel::SetUpUpload(settings, *client, dialUp.get());
    if (request.all && setup.Plan.ChangedOnly) {
        setup.Plan.ChangedOnly->Options.SendAll = true;
    }
    if (filePassword.has_value()) {
        client->Options.Password = std::move(*filePassword);
    }
    // A passphrase the window kept in the keyring opens an encrypted SSH key here too; there
    // is nobody to ask for another.
    client->OnKeyPassphrase = [](const std::string& keyPath,
                                 bool again) -> std::optional<std::string> {
        if (again) {
            return std::nullopt;
        }
        Sumirel::FoundPassword kept =
            Sumirel::FindPassword(Sumirel::KeyPassphraseAccount(keyPath), "");
        if (kept.Source != Sumirel::PasswordSource::Keyring) {
            return std::nullopt;
        }
        return std::move(kept.Value);
    };
    if (!setup.Missing.empty()) {
        err << kProgram << Say(M::kSettingEmpty, {setup.Missing, QuotedShiftJis(iniFileName)})
            << '\n';
        return kNotDone;
    }
    const Sumirel::UploadPlan& plan = setup.Plan;
    if (dryRun) {
        return DryRun(settings, *client, plan, request.offline, out, err);
    }

    ConsoleLog log(out, err);
    StopSignals stop;
    // The status of a process stopped by the signal, once everything is cleaned up; the
    // dial-up object's end removes the secrets file and waits for the hang-up.
    const auto status = [&](bool ok) {
        if (stop.Received() != 0) {
            err << kProgram << Say(M::kStoppedBySignal) << '\n';
            return 128 + stop.Received();
        }
        return ok ? int{kSucceeded} : int{kFormatError};
    };
    if (plan.UseDialUp && !Dial(*dialUp, log, stop)) {
        dialUp.reset();
        return status(false);
    }
    Sumirel::UploadProgress progress;
    std::unique_ptr<TerminalProgress> progressLine;
    if (::isatty(STDERR_FILENO) == 1) {
        progressLine = std::make_unique<TerminalProgress>(progress, err);
        log.progress = progressLine.get();
    }
    // A stop signal cuts the transfer under way off at once (never the short rename pass);
    // the temporary files are removed before the program ends.
    QObject::connect(&stop, &StopSignals::Stopped, &stop, [&] {
        if (!progress.Committing) {
            client->Disconnect();
        }
    });
    const Sumirel::TransferOutcome outcome = Sumirel::RunTransfer(
        *client, dialUp.get(), plan, log, [&] { return stop.Received() != 0; }, &progress);
    log.progress = nullptr;
    progressLine.reset();
    if (outcome.TrustRefused && !outcome.Identity.Fingerprint.empty()) {
        if (outcome.Identity.Changed) {
            err << kProgram << Say(M::kIdentityChanged, {QuotedShiftJis(iniFileName)}) << '\n';
        } else {
            err << kProgram << Say(M::kIdentityUntrusted) << '\n'
                << Say(M::kFingerprintLine, {outcome.Identity.Fingerprint}) << '\n'
                << Say(M::kTrustHint, {QuotedShiftJis(iniFileName)}) << '\n';
        }
    }
    // No file went up and the server's identity was not the obstacle: the login is the
    // likely one.
    if (!outcome.Sent && !outcome.TrustRefused && outcome.FilesSent == 0 && stop.Received() == 0) {
        SayPasswordSource(setup.PasswordFrom, passwordFile, iniFileName, err);
    }
    if (stop.Received() != 0 && dialUp) {
        // A dial this run started does not outlive it, whatever QuitDialUp says.
        dialUp->DisConnect();
    }
    dialUp.reset();
    return status(outcome.Sent);
}

int Trust(const std::string& iniFileName, const std::optional<std::string>& fingerprint,
          std::istream& in, std::ostream& out, std::ostream& err) {
    std::unique_ptr<QCoreApplication> app;
    EnsureApplication(app);

    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    const std::unique_ptr<Sumirel::UploadClient> client = ClientFor(settings, err, "");
    if (!client) {
        return kNotDone;
    }
    Sumirel::SetUpUpload(settings, *client, nullptr);
    if (settings.Ftp.HostName.empty()) {
        err << kProgram << Say(M::kHostNameEmpty, {QuotedShiftJis(iniFileName)}) << '\n';
        return kNotDone;
    }
    Sumirel::ServerIdentity identity;
    try {
        identity = client->FetchIdentity();
    } catch (const Sumirel::UploadError& error) {
        client->Disconnect();
        err << kProgram << ConsoleFromShiftJis(error.what()) << '\n';
        return kFormatError;
    }
    client->Disconnect();

    out << Sumirel::ProtocolName(settings.Ftp) << ' ' << ConsoleFromShiftJis(client->Options.Host)
        << ':' << client->Options.Port << '\n'
        << ConsoleFromShiftJis(identity.Description) << '\n';
    if (identity.Description.find(identity.Fingerprint) == std::string::npos) {
        out << Say(M::kFingerprint, {identity.Fingerprint}) << '\n';
    }
    out.flush();
    if (identity.Trusted) {
        out << Say(M::kAlreadyTrusted) << '\n';
        return kSucceeded;
    }
    if (identity.Changed) {
        err << kProgram << Say(M::kNotTheTrustedOne, {settings.Ftp.Fingerprint}) << '\n';
    }
    const auto store = [&] {
        Sumirel::StoreFingerprint(iniFileName, identity.Fingerprint);
        out << Say(M::kStoredFingerprint, {QuotedShiftJis(iniFileName)}) << '\n';
        return int{kSucceeded};
    };
    if (fingerprint.has_value()) {
        if (Sumirel::SameFingerprint(*fingerprint, identity.Fingerprint)) {
            return store();
        }
        err << kProgram << Say(M::kFingerprintMismatch, {identity.Fingerprint, Sjis(*fingerprint)})
            << '\n';
        return kFormatError;
    }
    if (::isatty(STDIN_FILENO) == 1) {
        err << Say(M::kTrustPrompt, {client->Options.Host});
        err.flush();
        std::string answer;
        std::getline(in, answer);
        if (answer == "y" || answer == "Y" || answer == "yes") {
            return store();
        }
        err << kProgram << Say(M::kNotTrusted) << '\n';
        return kFormatError;
    }
    err << kProgram << Say(M::kNotTrustedYet) << '\n'
        << Say(M::kTrustCommand, {QuotedShiftJis(iniFileName), identity.Fingerprint}) << '\n';
    return kFormatError;
}

}  // namespace SumirelCli
