// The system's store: qtkeychain, which speaks to the Secret Service of the desktop session
// (or to the desktop's wallet) over the session bus.

#include <qt6keychain/keychain.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/qt/ShiftJisCodec.h"
#include "secrets/SecretStore.h"

namespace Sumirel {

namespace {

using namespace std::chrono_literals;

// A store that has not answered by then counts as absent: a locked keyring waiting for a
// prompt nobody sees, or a service that hangs, must not hold up a dialog or a cron job.
constexpr std::chrono::milliseconds kAnswerLimit = 2s;
constexpr char kService[] = "sumirel";

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Whether a session bus can be reached at all. Without an address and without the user's
// bus socket, nothing is tried: the bus library would otherwise try to start a bus of its own.
bool HasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    struct stat info {};
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The name a secret is filed under: "sftp://user@host:22", the user name and host
// percent-encoded so that no two accounts share a name.
QString KeyOf(const SecretAccount& account) {
    auto encoded = [](const std::string& shiftJis) {
        return QString::fromLatin1(QUrl::toPercentEncoding(FromShiftJis(shiftJis)));
    };
    return FromShiftJis(account.Protocol) + U("://") + encoded(account.User) + U("@") +
           encoded(account.Host) + U(":") + QString::number(account.Port);
}

class SecretServiceStore final : public SecretStore {
public:
    bool Available() override {
        if (state_ == State::Unknown) {
            state_ = HasSessionBus() ? State::Answering : State::Absent;
            if (state_ == State::Answering) {
                // One read of a name nobody uses: an answer, found or not, shows the store
                // works; an error or silence shows it does not.
                try {
                    Read(SecretAccount{"probe", "", 0, ""});
                } catch (const SecretStoreError&) {
                    state_ = State::Absent;
                }
            }
        }
        return state_ == State::Answering;
    }

    std::optional<std::string> Read(const SecretAccount& account) override {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
        job->setKey(KeyOf(account));
        const std::optional<QString> text = Run(job);
        if (!text.has_value()) {
            return std::nullopt;
        }
        return ToShiftJis(*text);
    }

    void Write(const SecretAccount& account, const std::string& secret) override {
        auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
        job->setKey(KeyOf(account));
        job->setTextData(FromShiftJis(secret));
        Run(job);
    }

    void Remove(const SecretAccount& account) override {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
        job->setKey(KeyOf(account));
        Run(job);
    }

private:
    enum class State { Unknown, Answering, Absent };

    // Runs the job and waits for its answer: the secret a read found (empty for other jobs),
    // or nothing when nothing is filed under the key. The job deletes itself once it
    // finishes, also after the wait gave up on it.
    std::optional<QString> Run(QKeychain::Job* job) {
        if (state_ == State::Absent || QCoreApplication::instance() == nullptr) {
            job->deleteLater();
            throw SecretStoreError(ToShiftJis(U("キーリングを使えません。")));
        }
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        QEventLoop loop;
        bool finished = false;
        QKeychain::Error error = QKeychain::NoError;
        QString reason;
        QString text;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
            finished = true;
            error = done->error();
            reason = done->errorString();
            if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
                text = read->textData();
            }
            loop.quit();
        });
        QTimer::singleShot(kAnswerLimit, &loop, &QEventLoop::quit);
        const QPointer<QKeychain::Job> guard(job);
        job->start();
        if (!finished) {
            loop.exec();
        }
        if (!finished) {
            // Jobs run one after the other; one that never ends would hold up every later
            // one, so the store is not asked again.
            if (guard) {
                QObject::disconnect(guard, nullptr, &loop, nullptr);
            }
            state_ = State::Absent;
            throw SecretStoreError(ToShiftJis(
                U("キーリングが %1 秒以内に応答しませんでした。")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(kAnswerLimit).count())));
        }
        if (error == QKeychain::EntryNotFound) {
            return std::nullopt;
        }
        if (error != QKeychain::NoError) {
            state_ = State::Absent;
            throw SecretStoreError(ToShiftJis(U("キーリングのエラー: %1").arg(reason)));
        }
        return text;
    }

    State state_ = State::Unknown;
};

}  // namespace

std::unique_ptr<SecretStore> CreateSystemSecretStore() {
    return std::make_unique<SecretServiceStore>();
}

}  // namespace Sumirel
