/*
 * Stores or forgets the server or dial-up password of a settings file, and reads a one-line
 * password file for uploads. PasswordCommand checks that the account's owner setting is filled in
 * and reads the password from standard input, with echo off on a terminal. It converts the
 * password to Shift-JIS, then prepares the settings folder, takes the writer lock and writes
 * through SettingsWriter before committing. ReadPasswordFile opens the file once and checks its
 * type, permissions, size and lines on that descriptor before converting its single line.
 */
#include "cli/Password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/CliMessages.h"
#include "cli/ConsoleText.h"
#include "cli/RunCli.h"
#include "cli/Upload.h"
#include "platform/FileIO.h"
#include "platform/WriterLock.h"
#include "platform/qt/ShiftJisCodec.h"
#include "publish/UploadMessages.h"
#include "secrets/StoredPasswords.h"
#include "settings/LoadSettings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPlace.h"

namespace SumirelCli {

namespace {

constexpr char kProgram[] = "sumirel-cli: ";
// More than any password; a larger file is not the one-line file meant.
constexpr std::size_t kPasswordFileLimit = 64 * 1024;

// How the user recognises the account: "sftp://user@host:22", "dial-up connection NAME".
std::string AccountName(const Sumirel::SecretAccount& account, bool dial) {
    if (dial) {
        // Host and User go to Say as Shift-JIS values; the other branch converts them to UTF-8
        // itself, while Protocol is appended unchanged.
        return Say(CliMessages::kDialAccount, {account.Host, account.User});
    }
    return account.Protocol + "://" + ConsoleFromShiftJis(account.User) + "@" +
           ConsoleFromShiftJis(account.Host) + ":" + std::to_string(account.Port);
}

// Terminal echo off while the password is typed, back on afterwards.
class NoEcho {
public:
    NoEcho() {
        if (::tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // ECHONL still echoes the Enter key, so the prompt's line is ended although the
            // password is not shown.
            quiet.c_lflag |= ECHONL;
            // active_ stays false when standard input is no terminal or the change fails, and the
            // destructor then restores nothing; TCSAFLUSH discards input typed before the switch.
            active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~NoEcho() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        }
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// One line: the line break (LF or CR LF) dropped.
std::string WithoutLineBreak(std::string line) {
    // LF first and then CR, so both LF and CR LF endings go; a lone CR at the end is dropped as
    // well.
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Console UTF-8 in quotes; callers turn it back with Sjis before handing it to Say.
std::string QuotedFile(const std::string& iniFileName) {
    std::string quoted = "\"";
    quoted += ConsoleFromShiftJis(iniFileName);
    quoted += '"';
    return quoted;
}

}  // namespace

int PasswordCommand(const PasswordRequest& request, const std::string& iniFileName,
                    std::istream& in, std::ostream& out, std::ostream& err) {
    // app owns whatever EnsureApplication puts in it, which lives until the command returns.
    std::unique_ptr<QCoreApplication> app;
    EnsureApplication(app);
    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    const Sumirel::FTPSetting& ftp = settings.Ftp;
    const char* key = request.dial ? "DialPass" : "Pass";
    const char* const owner = request.dial ? "[FTP] DialEntryName" : "[FTP] HostName";
    // Nothing is asked or written when the owner setting is empty.
    if ((request.dial ? ftp.DialEntryName : ftp.HostName).empty()) {
        err << kProgram << Say(CliMessages::kOwnerEmpty, {owner, Sjis(QuotedFile(iniFileName))})
            << '\n';
        return kNotDone;
    }
    const Sumirel::SecretAccount account =
        request.dial ? Sumirel::DialAccount(ftp) : Sumirel::ServerAccount(ftp);
    const std::string name = AccountName(account, request.dial);

    std::string password;
    if (!request.forget) {
        std::string line;
        // The prompt and echo suppression apply only to a terminal, and piped input is read
        // silently; quiet ends with its block, so echo returns as soon as the line is read.
        if (::isatty(STDIN_FILENO) == 1) {
            err << Say(CliMessages::kPasswordPrompt, {Sjis(name)});
            err.flush();
            const NoEcho quiet;
            std::getline(in, line);
        } else {
            std::getline(in, line);
        }
        // getline has already removed the LF, so this drops the CR of CR LF input.
        line = WithoutLineBreak(line);
        // An empty line, including end of input, is refused rather than stored as an empty
        // password.
        if (line.empty()) {
            err << kProgram << Say(CliMessages::kNoPasswordGiven) << '\n';
            return kNotDone;
        }
        std::optional<std::string> converted = ShiftJisFromConsole(line);
        if (!converted.has_value()) {
            err << kProgram << Say(CliMessages::kPasswordNotUtf8) << '\n';
            return kNotDone;
        }
        password = std::move(*converted);
    }

    // Folder first, then the lock, then the writer, so the settings file is opened only while the
    // lock is held.
    Sumirel::PrepareSettingsFolder(iniFileName);
    std::optional<Sumirel::WriterLock> lock;
    Sumirel::LockDiaryOf(iniFileName, lock);
    Sumirel::SettingsWriter file(iniFileName);
    if (request.forget) {
        // The settings file is committed whether or not the keyring answered, so a kFormatError
        // exit still leaves the settings file changed.
        const bool reached = Sumirel::ForgetPassword(file, key, account);
        file.Commit();
        out << Say(reached ? CliMessages::kRemovedAlsoKeyring : CliMessages::kRemovedFromIni,
                   {Sjis(name), Sjis(QuotedFile(iniFileName))})
            << '\n';
        if (reached) {
            return kSucceeded;
        }
        err << kProgram << Say(CliMessages::kKeyringDidNotAnswer) << '\n';
        return kFormatError;
    }
    const Sumirel::PasswordSource where = Sumirel::StorePassword(file, key, account, password);
    file.Commit();
    // Any source other than Keyring is reported as stored in the settings file, with kNoKeyring on
    // standard error.
    if (where == Sumirel::PasswordSource::Keyring) {
        out << Say(CliMessages::kStoredInKeyring, {Sjis(name)}) << '\n';
    } else {
        out << Say(CliMessages::kStoredInIni, {Sjis(name), Sjis(QuotedFile(iniFileName))}) << '\n';
        err << kProgram << Say(CliMessages::kNoKeyring) << '\n';
    }
    return kSucceeded;
}

std::optional<std::string> ReadPasswordFile(const std::string& fileName, std::ostream& err) {
    namespace M = CliMessages;
    const std::string& shown = fileName;
    // refuse returns std::nullopt, which converts to the function's optional; reason fills %2 and
    // is empty unless given.
    const auto refuse = [&](const char* text, const std::string& reason = {}) {
        err << kProgram << ConsoleFromShiftJis(Sumirel::UploadMessages::Fill(text, {shown, reason}))
            << '\n';
        return std::nullopt;
    };
    const int fd =
        ::open(Sumirel::NativePath(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return refuse(M::kPasswordFileUnreadable,
                      Sumirel::ToShiftJis(QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat info {};
    std::string text;
    const char* problem = nullptr;
    // A failed fstat is reported as not regular; the 077 test that follows refuses any group or
    // other bit, such as mode 640.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = M::kPasswordFileNotRegular;
    } else if ((info.st_mode & 077) != 0) {
        // Checked on the file opened, so it cannot be swapped in between.
        problem = M::kPasswordFileOpenToOthers;
    } else {
        char buffer[4096];
        ssize_t got = 0;
        // Ends at end of file, on a read error, or once the limit is passed.
        while (text.size() <= kPasswordFileLimit && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        // got is 0 at end of file and negative only when the last read failed.
        if (got < 0) {
            problem = M::kPasswordFileCannotRead;
        }
    }
    ::close(fd);
    if (problem == nullptr) {
        // Only the first line is the password, and the rest may hold line breaks only: "pw" CR LF
        // LF gives "pw", "pw" LF "old" is refused as many lines, and a file that starts with a
        // line break is empty.
        const std::size_t end = text.find('\n');
        const std::string rest = end == std::string::npos ? std::string() : text.substr(end + 1);
        text = WithoutLineBreak(text.substr(0, end == std::string::npos ? text.size() : end + 1));
        if (text.empty()) {
            problem = M::kPasswordFileEmpty;
        } else if (rest.find_first_not_of("\r\n") != std::string::npos) {
            problem = M::kPasswordFileManyLines;
        }
    }
    if (problem != nullptr) {
        return refuse(problem);
    }
    // Invalid UTF-8 is refused instead of being sent as replacement characters.
    std::optional<std::string> password = ShiftJisFromConsole(text);
    if (!password.has_value()) {
        return refuse(M::kPasswordFileNotUtf8);
    }
    return password;
}

}  // namespace SumirelCli
