#pragma once
// A real Secret Service for one test program: gnome-keyring-daemon on the session bus the
// program runs in (dbus-run-session), with a fresh login keyring in a temporary home that it
// creates and unlocks with a password fed on its standard input. HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR of the test process (and of the programs it starts) point into that home.
// The daemon is stopped when the object goes.

#include <QProcess>
#include <QString>
#include <memory>

#include "support/TempDir.h"

namespace SumirelTest {

class KeyringSession {
public:
    KeyringSession() = default;
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Starts the daemon and waits, a bounded time, until it owns the Secret Service's name.
    // An empty text when it runs, else why it does not.
    QString Start();
    // Stops the daemon where it stands, so that the Secret Service holds its name but
    // answers nothing, and lets it go on.
    void Pause();
    void Resume();

private:
    TempDir home_;
    std::unique_ptr<QProcess> daemon_;
};

}  // namespace SumirelTest
