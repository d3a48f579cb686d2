// FTP over explicit TLS against real servers on the loopback interface: pyftpdlib with TLS
// required on control and data connections, and vsftpd, which also requires each data
// connection to resume the control connection's TLS session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/Caught.h"
#include "support/FtpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"
#include "transfer/ftp/FtpClient.h"

namespace {

using Sumirel::FtpClient;
using Sumirel::ServerIdentity;
using Sumirel::UploadError;
using SumirelTest::Certificates;
using SumirelTest::FtpServer;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using SumirelTest::TempDir;
using SumirelTest::TestCertificates;
using testing::HasSubstr;

// Runs a callable and returns the UploadError it throws as an optional, empty when nothing is
// thrown. The tests below use that one value to tell success from failure.
constexpr auto ErrorOf = &SumirelTest::Caught<UploadError>;

// True when any command the server logged starts with verb. rfind(verb, 0) only looks for a match
// at position 0, so "USER writer" counts for "USER", while a command that merely contains it
// elsewhere does not.
bool Saw(const FtpServer& server, const std::string& verb) {
    const std::vector<std::string> commands = server.Commands();
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& c) { return c.rfind(verb, 0) == 0; });
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char may
// hold as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Sets only the certificate, so every other server setting keeps its default.
FtpServer::Options TlsServer(const std::string& certificate) {
    FtpServer::Options options;
    options.tlsCertificate = certificate;
    return options;
}

// Every test logs in as the same user on the loopback address and demands TLS. The port is the one
// the fresh server reports.
void Prepare(FtpClient& client, int port) {
    client.Options.Host = "127.0.0.1";
    client.Options.UserID = "writer";
    client.Options.Password = "secret";
    client.Options.Port = port;
    client.Options.Tls = true;
}

TEST(FtpsClient, CertificateIsTrustedOnlyWhenVerifiedPinnedOrAccepted) {
    const TestCertificates& certs = Certificates();
    const std::string selfPrint = TestCertificates::Fingerprint(certs.selfSigned);
    const std::string otherPrint = TestCertificates::Fingerprint(certs.otherSelfSigned);
    enum class Answer { NobodyAsks, No, Yes };
    // An empty storedFingerprint pins nothing, and useTestAuthority points CaFile at the test
    // authority. connects is the expected outcome, and asked says whether the handler must be
    // called exactly once.
    struct Case {
        const char* name;
        std::string serverCertificate;
        std::string storedFingerprint;
        bool useTestAuthority;
        Answer answer;
        bool connects;
        bool asked;
    };
    // Traced: the lower-case pin connects although its answer is No, because nobody is asked. The
    // pin naming another certificate is refused even with Yes, since no question is put. A
    // certificate for another name is asked about despite the authority, and No then refuses it.
    const std::vector<Case> cases = {
        {"unknown, nobody to ask", certs.selfSigned, "", false, Answer::NobodyAsks, false, false},
        {"unknown, the user refuses", certs.selfSigned, "", false, Answer::No, false, true},
        {"unknown, the user trusts it", certs.selfSigned, "", false, Answer::Yes, true, true},
        {"pinned, in lower case", certs.selfSigned, Lower(selfPrint), false, Answer::No, true,
         false},
        {"changed since pinned: refused without asking", certs.selfSigned, otherPrint, false,
         Answer::Yes, false, false},
        {"verified by the authority", certs.signedByAuthority, "", true, Answer::No, true, false},
        {"signed by the authority for another name", certs.signedForAnotherName, "", true,
         Answer::No, false, true},
    };
    TempDir local;
    const std::string path = local.Write("page.html", "<p>secret diary</p>\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so its command log and root hold only this case's traffic.
        FtpServer server(TlsServer(c.serverCertificate));
        FtpClient client;
        Prepare(client, server.Port());
        client.Options.Fingerprint = c.storedFingerprint;
        if (c.useTestAuthority) {
            client.Options.CaFile = certs.authority;
        }
        std::vector<ServerIdentity> asked;
        // With NobodyAsks no handler is installed, so an untrusted certificate must fail without
        // any question.
        if (c.answer != Answer::NobodyAsks) {
            client.OnUntrustedIdentity = [&](const ServerIdentity& identity) {
                asked.push_back(identity);
                return c.answer == Answer::Yes;
            };
        }
        // Connect performs the TLS handshake and the trust decision. A throw lands in error
        // instead of ending the loop.
        const std::optional<UploadError> error = ErrorOf([&] { client.Connect(); });
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].Fingerprint, TestCertificates::Fingerprint(c.serverCertificate));
            EXPECT_THAT(asked[0].Description, HasSubstr("CN="));
            // A certificate the user is asked about was never pinned, so it cannot count as
            // changed.
            EXPECT_FALSE(asked[0].Changed);
        }
        if (c.connects) {
            // Google Test evaluates the streamed message only when the expectation fails, so error
            // is dereferenced only when it holds a value.
            EXPECT_FALSE(error) << error->what();
            EXPECT_NO_THROW(client.Put(path, "page.html"));
            client.Disconnect();
            EXPECT_EQ(ReadBytes((server.Root() / "page.html").string()), "<p>secret diary</p>\r\n");
            continue;
        }
        // On failure ASSERT_TRUE returns from the whole test and skips the remaining cases. It
        // must, because the checks below dereference error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetKind(), UploadError::Kind::Trust);
        EXPECT_FALSE(client.IsConnected());
        // Not a word about the user before the certificate is trusted.
        EXPECT_FALSE(Saw(server, "USER"));
        EXPECT_FALSE(Saw(server, "PASS"));
        // The refusal carries the identity it refused, matching the certificate the server
        // presented.
        EXPECT_EQ(error->Identity().Fingerprint,
                  TestCertificates::Fingerprint(c.serverCertificate));
        // Among the refused cases, only the changed pin stores a fingerprint. Its message must say
        // the certificate differs from the one trusted.
        if (!c.storedFingerprint.empty()) {
            EXPECT_TRUE(error->Identity().Changed);
            EXPECT_THAT(error->what(), HasSubstr(Sjis("証明書が、信頼したものから変わって")));
        }
    }
}

// A default FtpServer has no certificate, so it cannot take TLS. The client must stop with a Final
// error naming TLS rather than log in without it.
TEST(FtpsClient, ServerWithoutTlsIsNeverUsedInPlainText) {
    FtpServer server;
    FtpClient client;
    Prepare(client, server.Port());
    const std::optional<UploadError> error = ErrorOf([&] { client.Connect(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
    EXPECT_THAT(error->what(), HasSubstr("TLS"));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(Saw(server, "USER"));
}

// FetchIdentity runs the handshake only to read the certificate. It returns the identity and
// leaves the client disconnected. AUTH TLS must appear in the server's log, but USER must not.
TEST(FtpsClient, FetchIdentityShowsTheCertificateAndSendsNoCredentials) {
    const TestCertificates& certs = Certificates();
    struct Case {
        const char* name;
        std::string certificate;
        bool useTestAuthority;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"self-signed", certs.selfSigned, false, false},
        {"verified by the authority", certs.signedByAuthority, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server(TlsServer(c.certificate));
        FtpClient client;
        Prepare(client, server.Port());
        if (c.useTestAuthority) {
            client.Options.CaFile = certs.authority;
        }
        const ServerIdentity identity = client.FetchIdentity();
        EXPECT_EQ(identity.Fingerprint, TestCertificates::Fingerprint(c.certificate));
        // Trusted is true only when the authority in CaFile verifies the certificate. The
        // self-signed one, with nothing pinned, is untrusted.
        EXPECT_EQ(identity.Trusted, c.trusted);
        EXPECT_FALSE(identity.Changed);
        EXPECT_THAT(identity.Description, HasSubstr(identity.Fingerprint));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(Saw(server, "USER"));
        EXPECT_TRUE(Saw(server, "AUTH TLS"));
    }

    // A client with only a host set must throw instead of returning an identity.
    FtpClient plain;
    plain.Options.Host = "127.0.0.1";
    EXPECT_TRUE(ErrorOf([&] { plain.FetchIdentity(); }));
}

TEST(FtpsClient, EveryDataConnectionIsTlsInBothModes) {
    const TestCertificates& certs = Certificates();
    FtpServer::Options options = TlsServer(certs.selfSigned);
    // In active mode the server connects after its reply to STOR, as vsftpd and most servers
    // do; pyftpdlib's own way (connecting at PORT) drops a TLS data connection at once.
    options.connectLate = true;
    FtpServer server(options);
    TempDir local;
    // 300000 bytes of one repeated value, enough to need many writes on each data connection.
    const std::string path = local.Write("a.bin", std::string(300000, '\x5c'));
    // One server serves both modes. Each mode gets its own client and two uploads, so a second
    // data connection in the same session is covered too.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpClient client;
        Prepare(client, server.Port());
        client.Options.Fingerprint = TestCertificates::Fingerprint(certs.selfSigned);
        client.Options.Passive = passive;
        std::vector<std::string> notes;
        client.OnNote = [&](const std::string& note) { notes.push_back(note); };
        client.Connect();
        EXPECT_THAT(notes, testing::Contains(HasSubstr("TLS 1.")));
        for (const char* name : {"a.bin", "b.bin"}) {
            EXPECT_NO_THROW(client.Put(path, name));
            EXPECT_EQ(ReadBytes((server.Root() / name).string()), std::string(300000, '\x5c'));
        }
        client.Disconnect();
    }
    // Checked once, after both modes, against the shared server. PROT P is the command that asks
    // for protected data connections.
    EXPECT_TRUE(Saw(server, "PROT P"));
}

TEST(FtpsClient, VsftpdDemandingSessionReuseTakesEveryFile) {
    if (!SumirelTest::VsftpdServer::Available()) {
        GTEST_SKIP() << "vsftpd is not installed, or cannot run without root";
    }
    const TestCertificates& certs = Certificates();
    SumirelTest::VsftpdServer server(certs.selfSigned);
    TempDir local;
    const std::string path = local.Write("page.html", std::string(200000, 'x') + "\r\n");
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpClient client;
        client.Options.Host = "127.0.0.1";
        client.Options.UserID = "anonymous";
        client.Options.Port = server.Port();
        client.Options.Tls = true;
        client.Options.Passive = passive;
        client.Options.Fingerprint = TestCertificates::Fingerprint(certs.selfSigned);
        client.Connect();
        // Uploads go into the server's "up" folder, whose contents Uploads() exposes.
        client.ChangeDir("up");
        // Several data connections, each resuming the session.
        for (const char* name : {"a.html", "b.html", "a.html"}) {
            // a.html comes twice, so the last upload replaces a file that is already there.
            const std::optional<UploadError> error = ErrorOf([&] { client.Put(path, name); });
            EXPECT_FALSE(error) << error->what();
        }
        client.Disconnect();
    }
    // Both files must match the local file byte for byte after both modes have written them.
    EXPECT_EQ(ReadBytes((server.Uploads() / "a.html").string()), ReadBytes(path));
    EXPECT_EQ(ReadBytes((server.Uploads() / "b.html").string()), ReadBytes(path));
    // The refusal of a data connection that does not resume the session, as vsftpd logs it.
    EXPECT_THAT(server.Log(), testing::Not(HasSubstr(", \"522 ")));
}

// A file in a folder of the site: the folder is made once (its second MKD, refused as existing,
// is no error), and the file is staged, renamed over its old self and checked inside it.
TEST(FtpsClient, VsftpdTakesAFileInAFolderItMakes) {
    if (!SumirelTest::VsftpdServer::Available()) {
        GTEST_SKIP() << "vsftpd is not installed, or cannot run without root";
    }
    const TestCertificates& certs = Certificates();
    SumirelTest::VsftpdServer server(certs.selfSigned);
    TempDir local;
    const std::string first = local.Write("first.html", "first");
    const std::string second = local.Write("second.html", "second");
    FtpClient client;
    client.Options.Host = "127.0.0.1";
    client.Options.UserID = "anonymous";
    client.Options.Port = server.Port();
    client.Options.Tls = true;
    client.Options.Fingerprint = TestCertificates::Fingerprint(certs.selfSigned);
    client.Connect();
    client.ChangeDir("up");
    // Both iterations name the same folder. The second repeats both EnsureFolder calls on folders
    // that already exist, then replaces the file the first wrote.
    for (const auto& [path, folder] : {std::pair{first, "archive"}, std::pair{second, "archive"}}) {
        // path and folder are captured through init-captures because C++17 does not allow
        // structured bindings to be captured directly.
        const std::optional<UploadError> error = ErrorOf([&, &path = path, &folder = folder] {
            client.EnsureFolder(folder);
            client.EnsureFolder(std::string(folder) + "/2024");
            client.Put(path, std::string(folder) + "/2024/202405.html");
        });
        EXPECT_FALSE(error) << error->what();
    }
    client.Disconnect();
    EXPECT_EQ(ReadBytes((server.Uploads() / "archive/2024/202405.html").string()), "second");
    // Exactly one entry in the folder: no staged copy or older file is left beside the page.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server.Uploads() / "archive/2024"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
