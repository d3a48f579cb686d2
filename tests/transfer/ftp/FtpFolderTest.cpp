// Listing a folder, fetching a small file and removing a file, against the servers whose
// answers differ: pyftpdlib (MLSD; plain, in active mode, and over TLS) and vsftpd (LIST
// only, TLS on every data connection).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/Caught.h"
#include "support/FtpServer.h"
#include "support/Noise.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"
#include "transfer/ftp/FtpClient.h"

namespace {

using Sumirel::FtpClient;
using Sumirel::RemoteEntry;
using Sumirel::UploadError;
using SumirelTest::Certificates;
using SumirelTest::FtpServer;
using SumirelTest::Sjis;
using SumirelTest::TestCertificates;
using SumirelTest::VsftpdServer;
using testing::HasSubstr;

// Caught<UploadError> taken as a function pointer: it runs the callable and gives back the
// UploadError it threw, if any, as a std::optional.
constexpr auto ErrorOf = &SumirelTest::Caught<UploadError>;

// One server to run every case against: how to log in and reach the folder the files are in,
// and that folder on this machine.
struct Site {
    std::string name;
    // Fills in the client's options and connects, ending in the server folder that `folder`
    // mirrors. For vsftpd that also means changing into "up".
    std::function<void(FtpClient&)> connect;
    // The same folder on local disk, where the tests Put their files and then check what remains
    // after Remove.
    std::filesystem::path folder;
    bool listsDotFiles;        // MLSD; vsftpd's LIST leaves them out
    bool saysFolderIsMissing;  // vsftpd's LIST shows a missing folder as an empty one
};

// Starts the servers once per test and builds a Site for each. The three pyftpdlib variants are
// always present, while vsftpd is added only when it can run. The servers are members, so the
// connect lambdas that refer to them stay valid for as long as the Sites object lives.
class Sites {
public:
    // tls_ is built from TlsOptions in the initializer list, so it serves the self-signed
    // certificate whose fingerprint the TLS sites pin as print.
    Sites() : tls_(TlsOptions()) {
        const std::string print = TestCertificates::Fingerprint(Certificates().selfSigned);
        const auto pyftpdlib = [](const FtpServer& server, bool passive, bool tls,
                                  const std::string& fingerprint) {
            // server is captured by reference and always names plain_ or tls_, which live as long
            // as Sites; passive, tls and fingerprint are copied.
            return [&server, passive, tls, fingerprint](FtpClient& client) {
                client.Options.Host = "127.0.0.1";
                client.Options.UserID = "writer";
                client.Options.Password = "secret";
                client.Options.Port = server.Port();
                client.Options.Passive = passive;
                client.Options.Tls = tls;
                client.Options.Fingerprint = fingerprint;
                client.Connect();
            };
        };
        all_.push_back(
            {"pyftpdlib", pyftpdlib(plain_, true, false, ""), plain_.Root(), true, true});
        all_.push_back({"pyftpdlib, active mode", pyftpdlib(plain_, false, false, ""),
                        plain_.Root(), true, true});
        all_.push_back(
            {"pyftpdlib over TLS", pyftpdlib(tls_, true, true, print), tls_.Root(), true, true});
        // Without vsftpd each test loops over the pyftpdlib sites only, and a line on stderr says
        // so.
        if (VsftpdServer::Available()) {
            vsftpd_ = std::make_unique<VsftpdServer>(Certificates().selfSigned);
            const int port = vsftpd_->Port();
            all_.push_back({"vsftpd",
                            [port, print](FtpClient& client) {
                                client.Options.Host = "127.0.0.1";
                                client.Options.UserID = "anonymous";
                                client.Options.Port = port;
                                client.Options.Tls = true;
                                client.Options.Fingerprint = print;
                                client.Connect();
                                // The anonymous user's writable folder is "up", and Uploads() is
                                // the local side of it, so the session moves there before any case
                                // runs.
                                client.ChangeDir("up");
                            },
                            vsftpd_->Uploads(), false, false});
        } else {
            std::cerr << "vsftpd is not installed, or cannot run without root: not tried\n";
        }
    }
    const std::vector<Site>& All() const { return all_; }

private:
    static FtpServer::Options TlsOptions() {
        FtpServer::Options options;
        options.tlsCertificate = Certificates().selfSigned;
        return options;
    }

    // Constructed before the body of Sites runs, so both servers already have their ports and
    // roots when the sites are built.
    FtpServer plain_;
    FtpServer tls_;
    std::unique_ptr<VsftpdServer> vsftpd_;
    std::vector<Site> all_;
};

// A file in the server's folder; folders made for it are open to vsftpd's anonymous user,
// who is not the owner.
void Put(const std::filesystem::path& path, const std::string& bytes) {
    // Walks up from the parent until it reaches a folder that exists, remembering each missing
    // one. After create_directories, only the folders made here get perms::all, and existing
    // folders keep their permissions.
    std::vector<std::filesystem::path> made;
    for (std::filesystem::path folder = path.parent_path(); !std::filesystem::exists(folder);
         folder = folder.parent_path()) {
        made.push_back(folder);
    }
    std::filesystem::create_directories(path.parent_path());
    for (const std::filesystem::path& folder : made) {
        std::filesystem::permissions(folder, std::filesystem::perms::all);
    }
    // Binary mode writes CR LF and the Shift-JIS bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// "d name" for a folder, "f size name" for a file; sorted, as servers list in their own order.
std::vector<std::string> Shown(const std::vector<RemoteEntry>& entries) {
    // A file listed without a size shows "?", so a listing that loses sizes fails the comparison
    // instead of matching.
    std::vector<std::string> shown;
    for (const RemoteEntry& entry : entries) {
        shown.push_back(entry.IsFolder ? "d " + entry.Name
                                       : "f " + (entry.Size ? std::to_string(*entry.Size) : "?") +
                                             " " + entry.Name);
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

// For each site, the same tree is laid out and every case is listed over one connection. A missing
// folder gives nullopt where the server says so, and an empty listing where its LIST shows it as
// empty.
TEST(FtpFolder, ListsAFolderWhateverTheServerLists) {
    const std::string diary = Sjis(u8"日記.html");
    Sites sites;
    for (const Site& site : sites.All()) {
        SCOPED_TRACE(site.name);
        Put(site.folder / "my site" / "page one.html", "12345");
        Put(site.folder / "my site" / diary, "123");
        Put(site.folder / "my site" / ".page.html.sumirel-part", "1");
        Put(site.folder / "my site" / "archive" / "2024" / "202405.html", "1234");
        Put(site.folder / "-dash" / "x.html", "12");
        std::vector<std::string> mySite = {"d archive", "f 3 " + diary, "f 5 page one.html"};
        if (site.listsDotFiles) {
            // Index 1 keeps the expectation in the order Shown sorts into: "f 1 ..." falls after
            // "d archive" and before "f 3 ...".
            mySite.insert(mySite.begin() + 1, "f 1 .page.html.sumirel-part");
        }
        struct Case {
            std::string folder;
            std::optional<std::vector<std::string>> entries;
        };
        // The empty name lists the site's own folder. "-dash" is a folder whose name begins with a
        // dash, and "missing" does not exist.
        const std::vector<Case> cases = {
            {"my site", mySite},
            {"", std::vector<std::string>{"d -dash", "d my site"}},
            {"my site/archive", std::vector<std::string>{"d 2024"}},
            {"-dash", std::vector<std::string>{"f 2 x.html"}},
            {"missing",
             site.saysFolderIsMissing ? std::nullopt : std::optional(std::vector<std::string>())},
        };
        FtpClient client;
        site.connect(client);
        for (const Case& c : cases) {
            SCOPED_TRACE("folder \"" + c.folder + "\"");
            std::optional<std::vector<RemoteEntry>> listed;
            const std::optional<UploadError> error =
                ErrorOf([&] { listed = client.ListFolder(c.folder); });
            ASSERT_FALSE(error) << error->what();
            // A listing must come back exactly when one is expected; an error is ruled out just
            // above.
            ASSERT_EQ(listed.has_value(), c.entries.has_value());
            if (listed) {
                EXPECT_EQ(Shown(*listed), *c.entries);
            }
        }
        EXPECT_TRUE(client.IsConnected());
        client.Disconnect();
    }
}

// Past the limit the transfer is cut off and the connection goes on: the next fetch works.
TEST(FtpFolder, FetchesASmallFileAndStopsPastTheLimit) {
    const std::string diary = Sjis(u8"日記.txt");
    const std::string big = SumirelTest::Noise(1024 * 1024, 5);
    Sites sites;
    for (const Site& site : sites.All()) {
        SCOPED_TRACE(site.name);
        Put(site.folder / "manifest one.txt", "line\r\nline\n");
        Put(site.folder / diary, "\x93\xfa\x8b\x4c");
        // A 1 MiB file, so the "far over the limit" case must cut a long transfer short instead of
        // reading it all.
        Put(site.folder / "big.bin", big);
        Put(site.folder / "archive" / "x.html", "x");
        struct Case {
            const char* name;
            std::string remoteName;
            std::size_t limit;
            std::optional<std::string> bytes;
            bool tooLarge = false;
        };
        // limit is the most bytes Fetch accepts. "line\r\nline\n" is 11 bytes, so a limit of 100
        // fetches it, while 10 is one under it and throws a Final error naming 10. The 4-byte file
        // passes at limit 4. A missing file or a folder gives nullopt with no error.
        const std::vector<Case> cases = {
            {"a name with a blank, line ends kept", "manifest one.txt", 100, "line\r\nline\n"},
            {"a Shift-JIS name, exactly at the limit", diary, 4, "\x93\xfa\x8b\x4c"},
            {"no such file", "missing.txt", 100, std::nullopt},
            {"a folder", "archive", 100, std::nullopt},
            {"one byte over the limit", "manifest one.txt", 10, std::nullopt, true},
            {"far over the limit", "big.bin", 1000, std::nullopt, true},
            {"a big file within the limit", "big.bin", big.size(), big},
        };
        FtpClient client;
        site.connect(client);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::optional<std::string> fetched;
            const std::optional<UploadError> error =
                ErrorOf([&] { fetched = client.Fetch(c.remoteName, c.limit); });
            if (c.tooLarge) {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
                EXPECT_THAT(error->what(), HasSubstr(std::to_string(c.limit)));
            } else {
                ASSERT_FALSE(error) << error->what();
                EXPECT_EQ(fetched, c.bytes);
            }
            // After every case, including the cut-off ones, the connection must still be open,
            // because the next case reuses it.
            ASSERT_TRUE(client.IsConnected());
        }
        client.Disconnect();
    }
}

// Removal works in a subfolder too, with a Shift-JIS name. A missing file or a folder is refused
// with a Final error, and the folder is left in place.
TEST(FtpFolder, RemovesAFileAndSaysWhenItCannot) {
    const std::string diary = Sjis(u8"日記.html");
    Sites sites;
    for (const Site& site : sites.All()) {
        SCOPED_TRACE(site.name);
        Put(site.folder / "old page.html", "old");
        Put(site.folder / "archive" / diary, "old");
        Put(site.folder / "keep.html", "keep");
        struct Case {
            std::string remoteName;
            bool refused;
            bool thereAfter;
        };
        const std::vector<Case> cases = {
            {"old page.html", false, false},
            {"archive/" + diary, false, false},
            {"missing.html", true, false},
            {"archive", true, true},
        };
        FtpClient client;
        site.connect(client);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.remoteName);
            const std::optional<UploadError> error = ErrorOf([&] { client.Remove(c.remoteName); });
            EXPECT_EQ(error.has_value(), c.refused);
            if (error) {
                EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
            }
            // Checked on disk through site.folder, so a refusal that still deleted the file, or a
            // success that did not, shows up here.
            EXPECT_EQ(std::filesystem::exists(site.folder / c.remoteName), c.thereAfter);
            ASSERT_TRUE(client.IsConnected());
        }
        client.Disconnect();
        // keep.html was never named in any case, so it must survive every removal on every site.
        EXPECT_TRUE(std::filesystem::exists(site.folder / "keep.html"));
    }
}

}  // namespace
