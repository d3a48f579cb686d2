// The changed-only upload against real servers: vsftpd over TLS (LIST), pyftpdlib (MLSD) and
// OpenSSH's sshd (SFTP). Each test publishes a small site, changes it and the server behind
// its back, and checks what the next upload sends, what the server holds and its manifest.
#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileIO.h"
#include "publish/Manifest.h"
#include "publish/PlanMessages.h"
#include "publish/UploadMessages.h"
#include "publish/UploadSequence.h"
#include "support/FtpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"
#include "transfer/TransferFacts.h"
#include "transfer/ftp/FtpClient.h"
#include "transfer/sftp/SftpClient.h"
#include "transfer/sftp/SshServers.h"

namespace {

using SumirelTest::TempDir;

// Replaces the file's whole content as raw bytes; used both locally and to change the server's
// files behind the upload's back.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

enum class ServerKind { Vsftpd, Pyftpdlib, Sshd };

// Lets gtest print the server kind by name in failure messages.
void PrintTo(ServerKind kind, std::ostream* out) {
    *out << (kind == ServerKind::Vsftpd      ? "vsftpd"
             : kind == ServerKind::Pyftpdlib ? "pyftpdlib"
                                             : "sshd");
}

// The server, and how many connections the upload may open to it.
using Param = std::tuple<ServerKind, int>;

// Builds instance names such as FtpesVsftpd_2Connections from the server kind and the connection
// count.
std::string ParamName(const testing::TestParamInfo<Param>& info) {
    std::string name;
    switch (std::get<0>(info.param)) {
        case ServerKind::Vsftpd:
            name = "FtpesVsftpd";
            break;
        case ServerKind::Pyftpdlib:
            name = "FtpPyftpdlib";
            break;
        case ServerKind::Sshd:
            name = "SftpSshd";
            break;
    }
    return name + "_" + std::to_string(std::get<1>(info.param)) + "Connections";
}

// Keeps every log line in memory so tests can count lines by prefix.
class RecordingLog final : public Sumirel::UploadLog {
public:
    void Clear() override { lines.clear(); }
    void Add(const std::string& line) override { lines.push_back(line); }
    // Counts lines that start with the given text, since rfind at position 0 only matches a
    // prefix.
    int Count(const std::string& start) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.rfind(start, 0) == 0;
        }));
    }
    bool Has(const std::string& start) const { return Count(start) > 0; }
    std::string Text() const {
        std::string all;
        for (const std::string& line : lines) {
            all += line + "\n";
        }
        return all;
    }
    std::vector<std::string> lines;
};

// One server of the kind under test, a client aimed at its writable folder, and the site's
// local files.
class ChangedOnlyUpload : public testing::TestWithParam<Param> {
protected:
    // Points XDG_STATE_HOME into the test's temporary folder, so state the client writes stays out
    // of the user's home and goes away with the test.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (local.Path() / "state").c_str(), 1);
        switch (std::get<0>(GetParam())) {
            case ServerKind::Vsftpd: {
                // Skips the test, not fails it, where vsftpd cannot run.
                if (!SumirelTest::VsftpdServer::Available()) {
                    GTEST_SKIP() << "vsftpd is not installed, or cannot run without root";
                }
                const auto& certs = SumirelTest::Certificates();
                vsftpd = std::make_unique<SumirelTest::VsftpdServer>(certs.selfSigned);
                auto ftp = std::make_unique<Sumirel::FtpClient>();
                ftp->Options.UserID = "anonymous";
                ftp->Options.Port = vsftpd->Port();
                ftp->Options.Tls = true;
                // The client is given the self-signed certificate's fingerprint for its TLS
                // connection.
                ftp->Options.Fingerprint =
                    SumirelTest::TestCertificates::Fingerprint(certs.selfSigned);
                client = std::move(ftp);
                // make builds fresh clients for the upload's extra connections; the pre-configured
                // client only opens the first.
                make = [] { return std::make_unique<Sumirel::FtpClient>(); };
                remoteDir = "up";
                // For vsftpd the server's uploads folder is what the client's "up" folder reaches,
                // so root is where tests look at the server's files directly.
                root = vsftpd->Uploads();
                owner.Protocol = "FTPES";
                break;
            }
            case ServerKind::Pyftpdlib: {
                pyftpdlib = std::make_unique<SumirelTest::FtpServer>();
                auto ftp = std::make_unique<Sumirel::FtpClient>();
                ftp->Options.UserID = "writer";
                ftp->Options.Password = "secret";
                ftp->Options.Port = pyftpdlib->Port();
                client = std::move(ftp);
                make = [] { return std::make_unique<Sumirel::FtpClient>(); };
                remoteDir = "site";
                // The remote folder must exist before the first upload.
                std::filesystem::create_directory(pyftpdlib->Root() / "site");
                root = pyftpdlib->Root() / "site";
                owner.Protocol = "FTP";
                break;
            }
            case ServerKind::Sshd: {
                // A fresh key pair in the temporary home, authorized on the server; the client
                // finds it through SshFolder.
                const SshTest::KeyPair key = SshTest::MakeKey(home.File("id_ed25519"));
                SshTest::OpenSshServer::Options options;
                options.authorizedKeys = key.publicLine + "\n";
                sshd = std::make_unique<SshTest::OpenSshServer>(options);
                auto sftp = std::make_unique<Sumirel::SftpClient>();
                sftp->Options.SshFolder = home.Path().string();
                sftp->Options.Port = sshd->Port();
                sftp->Options.UserID = SshTest::CurrentUser();
                sftp->Options.Fingerprint = sshd->HostKey().fingerprint;
                client = std::move(sftp);
                make = [] { return std::make_unique<Sumirel::SftpClient>(); };
                remoteDir = "site";
                std::filesystem::create_directory(sshd->Root() / "site");
                root = sshd->Root() / "site";
                owner.Protocol = "SFTP";
                break;
            }
        }
        // Set once after the switch because every kind listens on the loopback address.
        client->Options.Host = "127.0.0.1";
        // The owner mirrors the client's host, port, user and folder, so the manifest written by
        // one upload is recognized as its own by the next.
        owner.Host = "127.0.0.1";
        owner.Port = client->Options.Port;
        owner.User = client->Options.UserID;
        owner.Folder = remoteDir;
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // Writes a local file of the site and adds it to the plan (once).
    void Site(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = local.Path() / "site" / name;
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(path, bytes);
        // Records each name once, so rewriting a file later changes its content without adding a
        // second entry to the plan.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }

    // SendFiles and RemoteNames are parallel lists, one entry per recorded name, in the order the
    // names were first written.
    Sumirel::UploadPlan Plan(bool sendAll = false) const {
        Sumirel::UploadPlan plan;
        plan.RemoteDir = remoteDir;
        for (const std::string& name : names) {
            plan.SendFiles.push_back((local.Path() / "site" / name).string());
            plan.RemoteNames.push_back(name);
        }
        Sumirel::ChangedOnlySetup changedOnly;
        changedOnly.Owner = owner;
        changedOnly.Options = options;
        // sendAll is applied to a copy, so the fixture's options keep SendAll off for later
        // uploads.
        changedOnly.Options.SendAll = sendAll;
        plan.ChangedOnly = changedOnly;
        plan.Connections = std::get<1>(GetParam());
        plan.MakeClient = make;
        return plan;
    }

    Sumirel::TransferOutcome Upload(bool sendAll = false) {
        // A fresh log for each upload, so counts refer to the latest upload only.
        log = RecordingLog();
        // The last argument is a cancel check that never cancels.
        return Sumirel::RunTransfer(*client, nullptr, Plan(sendAll), log, [] { return false; });
    }

    // Counts the per-file sending lines of the last upload.
    int FilesSent() const { return log.Count(Sumirel::UploadMessages::kSendingPrefix); }

    std::string Remote(const std::string& name) const {
        return SumirelTest::ReadBytes((root / name).string());
    }
    bool RemoteExists(const std::string& name) const {
        return std::filesystem::exists(root / name);
    }

    // The manifest on the server, read back as the next upload reads it.
    std::vector<std::string> ManifestNames() const {
        // Parsed against the fixture's owner; a manifest that fails to parse yields an empty list.
        const Sumirel::ParsedManifest parsed =
            Sumirel::ParseManifest(Remote(Sumirel::kManifestName), owner);
        std::vector<std::string> listed;
        if (parsed.Value) {
            for (const Sumirel::ManifestEntry& entry : parsed.Value->Files) {
                listed.push_back(entry.Name);
            }
        }
        return listed;
    }

    TempDir local;
    TempDir home;
    std::unique_ptr<SumirelTest::VsftpdServer> vsftpd;
    std::unique_ptr<SumirelTest::FtpServer> pyftpdlib;
    std::unique_ptr<SshTest::OpenSshServer> sshd;
    std::unique_ptr<Sumirel::UploadClient> client;
    std::function<std::unique_ptr<Sumirel::UploadClient>()> make;
    std::string remoteDir;
    std::filesystem::path root;
    Sumirel::ManifestOwner owner;
    Sumirel::PlanOptions options;
    std::vector<std::string> names;
    RecordingLog log;
};

std::string Numbered(int i) {
    // Gives archive/200001.html for 0 up to archive/200050.html for 49.
    return "archive/" + std::to_string(200001 + i) + ".html";
}

// Fifty files, then one changed: exactly that file goes, and the manifest after it. A change
// that keeps the size goes too, a file removed on the server by hand is sent again, and a
// second upload with nothing changed sends nothing at all.
TEST_P(ChangedOnlyUpload, SendsOnlyWhatChangedAndWhatTheServerLost) {
    // 50 month pages plus Diary.html: 51 files, all sent by the first upload because no manifest
    // exists yet.
    for (int i = 0; i < 50; ++i) {
        Site(Numbered(i), "<p>month " + std::to_string(i) + "</p>\n");
    }
    Site("Diary.html", "<p>page</p>\n");
    Sumirel::TransferOutcome outcome = Upload();
    ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
    EXPECT_EQ(FilesSent(), 51);
    EXPECT_TRUE(log.Has(Sumirel::PlanMessages::kNoManifest)) << log.Text();
    EXPECT_EQ(ManifestNames().size(), 51u);

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> sent;
    };
    // Steps run in order on the same server, each upload starting from the manifest the previous
    // one left.
    const std::vector<Step> steps = {
        {"nothing changed", [] {}, {}},
        {"one file changed",
         [&] { Site(Numbered(7), "<p>month seven, longer</p>\n"); },
         {Numbered(7)}},
        {"a change that keeps the size",
         [&] { Site("Diary.html", "<p>PAGE</p>\n"); },
         {"Diary.html"}},
        {"a file removed on the server",
         [&] { std::filesystem::remove(root / Numbered(3)); },
         {Numbered(3)}},
        {"a file of another size put on the server",
         [&] { WriteBytes(root / Numbered(4), "x"); },
         {Numbered(4)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the change so an upload that sends nothing can be shown to leave the
        // manifest byte for byte.
        const std::string manifestBefore = Remote(Sumirel::kManifestName);
        step.change();
        outcome = Upload();
        ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
        EXPECT_EQ(FilesSent(), static_cast<int>(step.sent.size())) << log.Text();
        EXPECT_EQ(outcome.FilesSent, static_cast<int>(step.sent.size()));
        // Every file not sent counts as unchanged, out of 51.
        EXPECT_EQ(outcome.FilesUnchanged, 51 - static_cast<int>(step.sent.size()));
        for (const std::string& name : step.sent) {
            EXPECT_EQ(Remote(name),
                      SumirelTest::ReadBytes((local.Path() / "site" / name).string()));
        }
        if (step.sent.empty()) {
            EXPECT_TRUE(log.Has(Sumirel::UploadMessages::kNothingToSend)) << log.Text();
            EXPECT_EQ(Remote(Sumirel::kManifestName), manifestBefore);
        } else {
            EXPECT_TRUE(log.Has(Sumirel::PlanMessages::kUnchanged)) << log.Text();
        }
        // The manifest keeps all 51 names after every step.
        EXPECT_EQ(ManifestNames().size(), 51u);
    }
    EXPECT_EQ(Remote("Diary.html"), "<p>PAGE</p>\n");
}

// A manifest the upload cannot trust means sending everything, and never deleting: the files
// it names may be anybody's.
TEST_P(ChangedOnlyUpload, DamagedOrForeignManifestSendsEverythingAndDeletesNothing) {
    // Deletion allowed and every file claimed as generated, so only the distrust of the manifest
    // can stop stale.html from being deleted.
    options.DeleteStale = true;
    options.IsGenerated = [](const std::string&) { return true; };
    Site("a.html", "a");
    Site("b.html", "b");
    ASSERT_TRUE(Upload().Sent) << log.Text();
    // stale.html exists only on the server, not in the site.
    WriteBytes(root / "stale.html", "stale");

    Sumirel::Manifest foreign;
    foreign.Owner = owner;
    foreign.Owner.Folder = "elsewhere";
    // The foreign manifest names stale.html, so trusting it would mark that file stale.
    foreign.Files = {{"a.html", 1, std::string(64, '0')}, {"stale.html", 5, std::string(64, '1')}};
    const struct {
        const char* what;
        std::string manifest;
        const char* note;
    } cases[] = {
        {"damaged", "sumirel-manifest 1\nprotocol FT", Sumirel::PlanMessages::kManifestDamaged},
        {"foreign", Sumirel::SerializeManifest(foreign), Sumirel::PlanMessages::kManifestForeign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Overwrites whatever manifest the previous upload wrote.
        WriteBytes(root / Sumirel::kManifestName, c.manifest);
        const Sumirel::TransferOutcome outcome = Upload();
        ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
        EXPECT_EQ(FilesSent(), 2);
        EXPECT_TRUE(log.Has(c.note)) << log.Text();
        EXPECT_TRUE(RemoteExists("stale.html"));
        // The rewritten manifest lists only the files just sent, not stale.html.
        EXPECT_EQ(ManifestNames(), (std::vector<std::string>{"a.html", "b.html"}));
    }
}

// A publish that fails half-way leaves the manifest as it was, so the next upload sends what
// did not go live; sending all sends everything and rewrites the manifest.
TEST_P(ChangedOnlyUpload, FailureKeepsTheManifestAndSendAllSendsEverything) {
    Site("a.html", "a1");
    Site("b.html", "b1");
    Site("c.html", "c1");
    ASSERT_TRUE(Upload().Sent) << log.Text();
    const std::string manifestBefore = Remote(Sumirel::kManifestName);

    Site("a.html", "a2");
    Site("c.html", "c2");
    // A folder in the way of c.html's temporary file: a.html arrives, c.html cannot, and
    // nothing goes live.
    const std::filesystem::path obstacle = root / Sumirel::TemporaryName("c.html");
    // The file inside the folder keeps it from being removed or overwritten like an empty one.
    std::filesystem::create_directory(obstacle);
    WriteBytes(obstacle / "keep", "x");
    Sumirel::TransferOutcome outcome = Upload();
    ASSERT_FALSE(outcome.Sent) << log.Text();
    // After the failure both the manifest and the live a.html are unchanged.
    EXPECT_EQ(Remote(Sumirel::kManifestName), manifestBefore);
    EXPECT_EQ(Remote("a.html"), "a1");

    // With the obstacle gone, the old manifest still says a1 and c1, so a.html and c.html are both
    // sent and b.html is not.
    std::filesystem::remove_all(obstacle);
    outcome = Upload();
    ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
    EXPECT_EQ(FilesSent(), 2) << log.Text();
    EXPECT_EQ(Remote("a.html"), "a2");
    EXPECT_EQ(Remote("c.html"), "c2");

    // Sends all three despite a valid manifest that says nothing changed.
    outcome = Upload(true);
    ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
    EXPECT_EQ(FilesSent(), 3);
    EXPECT_TRUE(log.Has(Sumirel::PlanMessages::kSendAll)) << log.Text();
}

// Stale generated files are deleted only with DeleteStale, only up to MaxDeletes, and only
// after the new files are in place; a target file is never deleted.
TEST_P(ChangedOnlyUpload, StaleFilesAreDeletedWithinTheLimit) {
    options.DeleteStale = true;
    options.MaxDeletes = 2;
    // Everything except index.html is claimed as generated.
    options.IsGenerated = [](const std::string& name) { return name != "index.html"; };
    for (const char* name : {"Diary.html", "index.html", "archive/200001.html",
                             "archive/200002.html", "archive/200003.html"}) {
        Site(name, name);
    }
    ASSERT_TRUE(Upload().Sent) << log.Text();
    // Dropping the other names from the plan makes index.html and the three month pages stale;
    // only the three generated pages are deletable.
    names = {"Diary.html"};
    Site("Diary.html", "new page");

    Sumirel::TransferOutcome outcome = Upload();
    ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
    // Three deletions against a limit of 2 are refused with a note giving both numbers, and the
    // upload still succeeds.
    EXPECT_TRUE(log.Has(Sumirel::PlanMessages::kTooManyDeletesPrefix + std::string("3") +
                        Sumirel::PlanMessages::kTooManyDeletesMiddle + "2"))
        << log.Text();
    for (const char* name : {"archive/200001.html", "archive/200002.html", "archive/200003.html"}) {
        EXPECT_TRUE(RemoteExists(name)) << name;
    }

    // Raising the limit to exactly the count lets all three go.
    options.MaxDeletes = 3;
    outcome = Upload();
    ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
    // Fill with an empty name yields the text shared by each deletion line, which Count then
    // matches as a prefix.
    EXPECT_EQ(log.Count(Sumirel::UploadMessages::Fill(Sumirel::UploadMessages::kDeleted, {""})), 3)
        << log.Text();
    EXPECT_FALSE(RemoteExists("archive/200002.html"));
    EXPECT_TRUE(RemoteExists("index.html"));
    // index.html was never deleted and is still on the server, so the manifest keeps it.
    EXPECT_EQ(ManifestNames(), (std::vector<std::string>{"Diary.html", "index.html"}));
}

std::size_t Size(int file) {
    // File 0 is 32 MiB; files 1 to 11 shrink from 11000 down to 1000 bytes.
    return file == 0 ? std::size_t{32} << 20 : static_cast<std::size_t>(1000 * (12 - file));
}

// Several connections send the files side by side, yet the log reads as with one: each file's
// lines in the plan's order. A server that takes one connection per address gets one, says
// the log, and the upload goes on.
TEST(ParallelUpload, LogKeepsTheOrderAndOneConnectionWillDo) {
    // Runs once with no limit on connections and once with one connection per address.
    for (const int limit : {0, 1}) {
        SCOPED_TRACE(limit == 0 ? "no limit" : "one connection per address");
        SumirelTest::FtpServer::Options serverOptions;
        serverOptions.maxConnections = limit;
        SumirelTest::FtpServer server(serverOptions);
        TempDir local;
        Sumirel::FtpClient client;
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server.Port();
        client.Options.UserID = "writer";
        client.Options.Password = "secret";
        Sumirel::UploadPlan plan;
        // The first file is large, so the other connections are in (or refused) before it
        // is sent.
        for (int i = 0; i < 12; ++i) {
            const std::string name = "file" + std::to_string(i) + ".html";
            plan.SendFiles.push_back(local.Write(name, std::string(Size(i), 'x')));
        }
        // Asks for four connections; with limit 1 the extra ones are refused.
        plan.Connections = 4;
        plan.MakeClient = [] { return std::make_unique<Sumirel::FtpClient>(); };
        RecordingLog log;
        Sumirel::UploadProgress progress;
        const Sumirel::TransferOutcome outcome = Sumirel::RunTransfer(
            client, nullptr, plan, log, [] { return false; }, &progress);
        ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
        EXPECT_EQ(outcome.FilesSent, 12);
        EXPECT_EQ(progress.SentBytes.load(), progress.TotalBytes.load());
        std::vector<std::string> sending;
        for (const std::string& line : log.lines) {
            if (line.rfind(Sumirel::UploadMessages::kSendingPrefix, 0) == 0) {
                sending.push_back(line);
            }
        }
        std::vector<std::string> expected;
        // Sending lines must appear in the plan's order even though connections finish files in
        // any order.
        for (const std::string& path : plan.SendFiles) {
            expected.push_back(Sumirel::UploadMessages::kSendingPrefix + path +
                               Sumirel::UploadMessages::kSendingSuffix);
        }
        EXPECT_EQ(sending, expected);
        const std::vector<std::string> commands = server.Commands();
        // Each FTP login starts with a USER command, so counting them counts the connections that
        // logged in.
        const auto logins = std::count_if(commands.begin(), commands.end(),
                                          [](const auto& c) { return c.rfind("USER", 0) == 0; });
        EXPECT_EQ(log.Has(Sumirel::UploadMessages::kFewerConnectionsPrefix), limit == 1)
            << log.Text();
        // With no limit more than one connection logs in; with limit 1 only one does and the log
        // says so.
        EXPECT_EQ(logins > 1, limit == 0) << logins;
        for (int i = 0; i < 12; ++i) {
            const std::string name = "file" + std::to_string(i) + ".html";
            EXPECT_EQ(SumirelTest::ReadBytes((server.Root() / name).string()).size(), Size(i));
        }
    }
}

// An encrypted key opened with a passphrase asked for once: the extra SSH connections open
// it with the same passphrase instead of asking again or giving up.
TEST(ParallelUpload, ExtraSshConnectionsUseThePassphraseGivenOnce) {
    TempDir home;
    TempDir local;
    // The key is encrypted with a passphrase, so every connection needs one to open it.
    const SshTest::KeyPair key = SshTest::MakeKey(home.File("id_ed25519"), "ed25519", "secret");
    SshTest::OpenSshServer::Options options;
    options.authorizedKeys = key.publicLine + "\n";
    SshTest::OpenSshServer sshd(options);
    Sumirel::SftpClient client;
    client.Options.Host = "127.0.0.1";
    client.Options.SshFolder = home.Path().string();
    client.Options.Port = sshd.Port();
    client.Options.UserID = SshTest::CurrentUser();
    client.Options.Fingerprint = sshd.HostKey().fingerprint;
    int asked = 0;
    // Counts how often the client asks; it always answers with the right passphrase.
    client.OnKeyPassphrase = [&asked](const std::string&, bool) -> std::optional<std::string> {
        ++asked;
        return std::string("secret");
    };
    // The first connection's first file is large, so the others have logged in long before
    // it is sent and take the small ones.
    Sumirel::UploadPlan plan;
    // 64 MiB, large enough that the other connections log in while it is being sent.
    plan.SendFiles.push_back(local.Write("large.jpg", std::string(64 << 20, 'x')));
    for (int i = 0; i < 6; ++i) {
        plan.SendFiles.push_back(local.Write("f" + std::to_string(i) + ".html", "x"));
    }
    plan.Connections = 3;
    plan.MakeClient = [] { return std::make_unique<Sumirel::SftpClient>(); };
    RecordingLog log;
    const Sumirel::TransferOutcome outcome =
        Sumirel::RunTransfer(client, nullptr, plan, log, [] { return false; });
    ASSERT_TRUE(outcome.Sent) << outcome.Reason << "\n" << log.Text();
    // One question for three connections: the extra ones reuse the passphrase.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(log.Has(Sumirel::UploadMessages::kFewerConnectionsPrefix)) << log.Text();
    // The client's own callback is still set after the upload.
    EXPECT_TRUE(static_cast<bool>(client.OnKeyPassphrase)) << "the caller's callback is back";
    const std::string sshdLog = sshd.Log();
    std::size_t logins = 0;
    // Each successful key login puts one "Accepted publickey" line in the server's log; three
    // connections give three.
    for (std::size_t at = sshdLog.find("Accepted publickey"); at != std::string::npos;
         at = sshdLog.find("Accepted publickey", at + 1)) {
        ++logins;
    }
    EXPECT_EQ(logins, 3u) << sshdLog;
}

// Three server kinds times one or two connections: six instances of each changed-only test.
INSTANTIATE_TEST_SUITE_P(Servers, ChangedOnlyUpload,
                         testing::Combine(testing::Values(ServerKind::Vsftpd, ServerKind::Pyftpdlib,
                                                          ServerKind::Sshd),
                                          testing::Values(1, 2)),
                         ParamName);

}  // namespace

int main(int argc, char** argv) {
    // gtest's own flags are removed from argv before QCoreApplication sees the arguments.
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
