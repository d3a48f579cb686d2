// Where passwords go and where they are found, over a keyring in memory.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "secrets/StoredPasswords.h"
#include "settings/Scramble.h"
#include "settings/SettingsFile.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace {

using Sumirel::FTPSetting;
using Sumirel::PasswordSource;
using SumirelTest::FakeSecretStore;

// Host and user are fixed here, so the account built from this setting varies only with protocol
// and port.
FTPSetting Server(const std::string& protocol, std::int32_t port) {
    FTPSetting ftp;
    ftp.Protocol = protocol;
    ftp.HostName = "example.jp";
    ftp.Port = port;
    ftp.ID = "nikki";
    return ftp;
}

class StoredPasswordsTest : public ::testing::Test {
protected:
    // Ownership of the fake passes to UseSecretStore, so a raw pointer is kept for the tests to
    // set flags and inspect entries. The file starts with a scrambled "old" Pass, so each test can
    // see the file key replaced or emptied.
    void SetUp() override {
        auto fake = std::make_unique<FakeSecretStore>();
        store = fake.get();
        Sumirel::UseSecretStore(std::move(fake));
        ini = dir.Write("sumirel.ini", "[FTP]\r\nPass=" + Sumirel::ScrambleText("old") + "\r\n");
    }
    // Uninstalls the store set in SetUp, so no other test reaches this fixture's fake.
    void TearDown() override { Sumirel::UseSecretStore(nullptr); }

    // Stores `value` as the dialog's OK does and returns where it went.
    PasswordSource Store(const std::string& value) {
        // A new writer is opened and committed on every call, so each Store starts from the file
        // as the previous call left it.
        Sumirel::SettingsWriter file(ini);
        const PasswordSource where =
            Sumirel::StorePassword(file, "Pass", Sumirel::ServerAccount(server), value);
        file.Commit();
        return where;
    }
    // A fresh reader on every call, so only committed writes show.
    std::string FilePass() const { return Sumirel::SettingsReader(ini).Text("FTP", "Pass"); }
    // Reads the fake's map directly, ignoring the available and fail flags, so it shows what the
    // keyring holds even while it is switched off.
    std::optional<std::string> Kept() const {
        const auto found =
            store->secrets.find(FakeSecretStore::KeyOf(Sumirel::ServerAccount(server)));
        return found == store->secrets.end() ? std::nullopt : std::optional(found->second);
    }

    SumirelTest::TempDir dir;
    std::string ini;
    FakeSecretStore* store = nullptr;
    // FTPES on 990 is kept as given by ServerAccount, unlike SFTP on 21 or 0 below.
    FTPSetting server = Server("FTPES", 990);
};

// Protocol is lowercased, and empty means ftp. An SFTP account on port 21 or 0 gets port 22, while
// any other port is kept, so {"SFTP", 21} gives 22 but {"FTP", 21} stays 21.
TEST(ServerAccountTest, NamesProtocolHostPortAndUser) {
    struct Case {
        const char* protocol;
        std::int32_t port;
        const char* wantProtocol;
        std::int32_t wantPort;
    } const cases[] = {
        {"FTP", 21, "ftp", 21},   {"", 2121, "ftp", 2121}, {"ftpes", 21, "ftpes", 21},
        {"SFTP", 21, "sftp", 22}, {"Sftp", 0, "sftp", 22}, {"SFTP", 2222, "sftp", 2222},
    };
    for (const Case& c : cases) {
        const Sumirel::SecretAccount account = Sumirel::ServerAccount(Server(c.protocol, c.port));
        EXPECT_EQ(account.Protocol, c.wantProtocol) << c.protocol;
        EXPECT_EQ(account.Port, c.wantPort) << c.protocol << ' ' << c.port;
        EXPECT_EQ(account.Host, "example.jp");
        EXPECT_EQ(account.User, "nikki");
    }
}

// A keyring write empties the file key that held "old". FindPassword with an empty file value then
// returns the keyring copy.
TEST_F(StoredPasswordsTest, KeyringTakesThePasswordAndTheFileKeyIsEmptied) {
    EXPECT_EQ(Store("Nikki-Pass1"), PasswordSource::Keyring);
    EXPECT_EQ(Kept(), "Nikki-Pass1");
    EXPECT_EQ(FilePass(), "");
    const Sumirel::FoundPassword found = Sumirel::FindPassword(Sumirel::ServerAccount(server), "");
    EXPECT_EQ(found.Value, "Nikki-Pass1");
    EXPECT_EQ(found.Source, PasswordSource::Keyring);
}

// A refused keyring write falls back to the file instead of throwing.
TEST_F(StoredPasswordsTest, RefusedByTheKeyringTheFileKeepsIt) {
    store->failWrites = true;
    EXPECT_EQ(Store("Nikki-Pass1"), PasswordSource::SettingsFile);
    EXPECT_EQ(FilePass(), "Nikki-Pass1");
}

// With the keyring out of reach, the typed value goes to the file and the keyring entry is neither
// replaced nor removed.
TEST_F(StoredPasswordsTest, WithoutKeyringTheFileKeepsItAndTheKeyringCopyStays) {
    store->secrets[FakeSecretStore::KeyOf(Sumirel::ServerAccount(server))] = "kept";
    store->available = false;
    EXPECT_EQ(Store("typed"), PasswordSource::SettingsFile);
    EXPECT_EQ(FilePass(), "typed");
    // An empty box (the keyring's password could not be shown) loses nothing either.
    EXPECT_EQ(Store(""), PasswordSource::None);
    store->available = true;
    // The entry written before the keyring was switched off survived both stores.
    EXPECT_EQ(Kept(), "kept");
}

// An empty password removes the keyring entry and reports None. A failed removal throws
// SecretStoreError rather than leave the old password in place.
TEST_F(StoredPasswordsTest, EmptiedPasswordLeavesTheKeyringOrStopsTheStore) {
    Store("Nikki-Pass1");
    EXPECT_EQ(Store(""), PasswordSource::None);
    EXPECT_EQ(Kept(), std::nullopt);

    Store("Nikki-Pass1");
    store->failRemovals = true;
    // Were it left there, the next upload would find it again.
    Sumirel::SettingsWriter file(ini);
    // This writer is never committed, since only the throw matters here.
    EXPECT_THROW(Sumirel::StorePassword(file, "Pass", Sumirel::ServerAccount(server), ""),
                 Sumirel::SecretStoreError);
}

// The keyring wins whenever it answers. A failed read falls back to the file value instead of
// throwing, and None comes only when both are empty.
TEST_F(StoredPasswordsTest, FindsTheKeyringFirstThenTheFile) {
    const Sumirel::SecretAccount account = Sumirel::ServerAccount(server);
    struct Case {
        const char* name;
        bool inKeyring;
        bool keyringFails;
        const char* inFile;
        const char* want;
        PasswordSource source;
    } const cases[] = {
        {"keyring over file", true, false, "file", "keyring", PasswordSource::Keyring},
        {"file when keyring lacks it", false, false, "file", "file", PasswordSource::SettingsFile},
        {"file when keyring fails", true, true, "file", "file", PasswordSource::SettingsFile},
        {"neither", false, false, "", "", PasswordSource::None},
    };
    for (const Case& c : cases) {
        // Cleared for every case so a keyring entry from one row does not reach the next.
        store->secrets.clear();
        if (c.inKeyring) {
            store->secrets[FakeSecretStore::KeyOf(account)] = "keyring";
        }
        // Set on every row, so a failing row's flag is reset for the rows after it.
        store->failReads = c.keyringFails;
        const Sumirel::FoundPassword found = Sumirel::FindPassword(account, c.inFile);
        EXPECT_EQ(found.Value, c.want) << c.name;
        EXPECT_EQ(found.Source, c.source) << c.name;
    }
}

// ForgetPassword returns true when both copies were emptied, and false when the keyring could not
// be reached.
TEST_F(StoredPasswordsTest, ForgetEmptiesBothAndSaysWhenTheKeyringWasOutOfReach) {
    Store("Nikki-Pass1");
    {
        // The inner block commits and closes this writer before a second one opens the same file
        // below.
        Sumirel::SettingsWriter file(ini);
        EXPECT_TRUE(Sumirel::ForgetPassword(file, "Pass", Sumirel::ServerAccount(server)));
        file.Commit();
    }
    EXPECT_EQ(Kept(), std::nullopt);
    EXPECT_EQ(FilePass(), "");

    store->secrets[FakeSecretStore::KeyOf(Sumirel::ServerAccount(server))] = "kept";
    store->available = false;
    Sumirel::SettingsWriter file(ini);
    // Only the return value is checked; this writer is never committed.
    EXPECT_FALSE(Sumirel::ForgetPassword(file, "Pass", Sumirel::ServerAccount(server)));
}

}  // namespace
