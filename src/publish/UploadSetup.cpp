#include "publish/UploadSetup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "diary/ArchiveFolder.h"
#include "images/PictureFolder.h"
#include "images/PictureReferences.h"
#include "platform/FileIO.h"
#include "platform/qt/DialUp.h"
#include "publish/UploadMessages.h"
#include "settings/LoadSettings.h"
#include "settings/SettingsFile.h"
#include "transfer/TransferFacts.h"
#include "transfer/ftp/FtpClient.h"
#include "transfer/sftp/SftpClient.h"

namespace Sumirel {

namespace {

bool EqualsIgnoringCase(const std::string& text, const char* word) {
    const std::size_t length = std::char_traits<char>::length(word);
    if (text.size() != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    return true;
}

// A month page's file name: YYYYMM.html, or misc.html for the entries without a date.
bool IsMonthPageName(const std::string& name) {
    if (name == "misc.html") {
        return true;
    }
    constexpr std::size_t kDigits = 6;
    return name.size() == kDigits + 5 && name.compare(kDigits, 5, ".html") == 0 &&
           std::all_of(name.begin(), name.begin() + kDigits,
                       [](char c) { return c >= '0' && c <= '9'; });
}

struct SiteFile {
    std::string LocalPath;
    std::string RemoteName;
};

// The month pages in their folder, oldest month first, named as on the site.
std::vector<SiteFile> MonthPages(const Settings& settings) {
    const ArchivePlace place = LocateArchive(settings);
    std::vector<SiteFile> pages;
    if (place.Folder.empty()) {
        return pages;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(NativePath(place.Folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = TextFromNativePath(it->path().filename());
        if (IsMonthPageName(name) && it->is_regular_file(ec)) {
            pages.push_back({TextFromNativePath(it->path()), place.FromPage + name});
        }
    }
    std::sort(pages.begin(), pages.end(),
              [](const SiteFile& a, const SiteFile& b) { return a.RemoteName < b.RemoteName; });
    return pages;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(NativePath(path), ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(NativePath(path), ec) || ec;
}

// Which stale names on the server a changed-only upload may delete: only files this program
// makes (month pages, pictures) whose local file is gone, never a page the user keeps (a
// target file), and never the diary page or the feed, which are always sent.
std::function<bool(const std::string&)> GeneratedAndGone(const Settings& settings) {
    const ArchivePlace archive = LocateArchive(settings);
    std::string pictureFolder;
    std::string picturePrefix;
    try {
        pictureFolder = PictureFolder(settings);
        const std::filesystem::path relative =
            NativePath(pictureFolder).lexically_relative(NativePath(PageFolder(settings)));
        picturePrefix = TextFromNativePath(relative) + "/";
    } catch (const PlatformError&) {
        // No pictures can be on the site: none are deleted.
    }
    std::vector<std::string> kept;
    for (const std::string& path : settings.OtherFiles) {
        kept.push_back(RemoteName(path));
    }
    return [archive, pictureFolder, picturePrefix, kept](const std::string& name) {
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
            return false;
        }
        if (!archive.Folder.empty() && name.rfind(archive.FromPage, 0) == 0) {
            const std::string rest = name.substr(archive.FromPage.size());
            if (IsMonthPageName(rest)) {
                return !Exists(archive.Folder + "/" + rest);
            }
        }
        if (!pictureFolder.empty() && picturePrefix != "./" && name.rfind(picturePrefix, 0) == 0) {
            const std::string rest = name.substr(picturePrefix.size());
            return rest.find('/') == std::string::npos && !Exists(pictureFolder + "/" + rest);
        }
        return false;
    };
}

}  // namespace

std::string ProtocolName(const FTPSetting& ftp) {
    // A missing key reads as FTP; an empty value is taken the same way.
    if (ftp.Protocol.empty() || EqualsIgnoringCase(ftp.Protocol, Protocols::kFtp)) {
        return Protocols::kFtp;
    }
    for (const char* name : {Protocols::kFtpes, Protocols::kSftp}) {
        if (EqualsIgnoringCase(ftp.Protocol, name)) {
            return name;
        }
    }
    throw UnknownProtocolError(
        UploadMessages::Fill(UploadMessages::kUnknownProtocol, {ftp.Protocol}));
}

ConnectionOptions UploadConnection(const FTPSetting& ftp) {
    const std::string protocol = ProtocolName(ftp);
    ConnectionOptions options;
    options.Host = ftp.HostName;
    options.UserID = ftp.ID;
    options.Password = ftp.Pass;
    options.Port = ftp.Port;
    // The settings' Port falls back on the FTP port when the key is missing, so for SFTP
    // that value (and 0) means SSH's own port; an SSH server on port 21 is not a thing.
    if (protocol == Protocols::kSftp && (options.Port == 0 || options.Port == kFtpPort)) {
        options.Port = kSshPort;
    }
    options.Tls = protocol == Protocols::kFtpes;
    options.Passive = ftp.Passive;
    options.Fingerprint = ftp.Fingerprint;
    // A timeout of 0 or less would fail every transfer at once; the default stands then.
    options.StallLimit = std::chrono::seconds(ftp.Timeout > 0 ? ftp.Timeout : 60);
    return options;
}

std::unique_ptr<UploadClient> CreateUploadClient(const FTPSetting& ftp) {
    if (ProtocolName(ftp) == Protocols::kSftp) {
        return std::make_unique<SftpClient>();
    }
    return std::make_unique<FtpClient>();
}

UploadSetup SetUpUpload(const Settings& settings, UploadClient& client, DialUp* dialUp) {
    const FTPSetting& ftp = settings.Ftp;
    client.Options = UploadConnection(ftp);
    UploadSetup setup;
    FoundPassword password = FindPassword(ServerAccount(ftp), ftp.Pass);
    client.Options.Password = std::move(password.Value);
    setup.PasswordFrom = password.Source;
    if (dialUp != nullptr) {
        dialUp->EntryName = ftp.DialEntryName;
        dialUp->UserName = ftp.DialID;
        dialUp->Password = FindPassword(DialAccount(ftp), ftp.DialPass).Value;
    }

    if (ftp.HostName.empty()) {
        setup.Missing = "[FTP] HostName";
    } else if (settings.HtmlFileName.empty()) {
        setup.Missing = "[Files] HtmlFileName";
    }
    setup.Plan.RemoteDir = ftp.DefaultDir;
    std::vector<SiteFile> pages;
    if (!settings.HtmlFileName.empty()) {
        pages = MonthPages(settings);
    }
    for (const std::string& path : settings.OtherFiles) {
        pages.push_back({path, RemoteName(path)});
    }
    pages.push_back({settings.HtmlFileName, RemoteName(settings.HtmlFileName)});

    // The pictures the pages show go up first, so that no page is live before them. Pages
    // not there yet fail later, in the transfer, with the reason of a missing file.
    std::vector<SiteFile> files;
    if (!settings.HtmlFileName.empty()) {
        std::vector<std::string> readable;
        for (const SiteFile& page : pages) {
            if (IsFile(page.LocalPath)) {
                readable.push_back(page.LocalPath);
            }
        }
        std::string pictureFolder;
        try {
            pictureFolder = PictureFolder(settings);
        } catch (const PlatformError&) {
            // No picture can be put in a folder outside the page's, so the pages show none.
        }
        if (!pictureFolder.empty()) {
            for (PictureReference& picture :
                 ReferencedPictures(readable, pictureFolder, PageFolder(settings))) {
                files.push_back({std::move(picture.LocalFile), std::move(picture.SiteName)});
            }
        }
    }
    files.insert(files.end(), pages.begin(), pages.end());
    // The feed names the page's entries, so it goes up once the page is there.
    if (!settings.Feed.FileName.empty()) {
        files.push_back({settings.Feed.FileName, RemoteName(settings.Feed.FileName)});
    }
    for (SiteFile& file : files) {
        setup.Plan.SendFiles.push_back(std::move(file.LocalPath));
        setup.Plan.RemoteNames.push_back(std::move(file.RemoteName));
    }
    setup.Plan.UseDialUp = ftp.DialUp;
    setup.Plan.HangUpAfter = ftp.QuitDialUp;

    ChangedOnlySetup changedOnly;
    ManifestOwner& owner = changedOnly.Owner;
    owner.Protocol = ProtocolName(ftp);
    owner.Host = client.Options.Host;
    owner.Port = client.Options.Port != 0 ? client.Options.Port : kFtpPort;
    owner.User = client.Options.UserID;
    owner.Folder = ftp.DefaultDir;
    changedOnly.Options.DeleteStale = ftp.DeleteStale;
    changedOnly.Options.MaxDeletes = ftp.MaxDeletes;
    if (!settings.HtmlFileName.empty()) {
        changedOnly.Options.IsGenerated = GeneratedAndGone(settings);
    }
    setup.Plan.ChangedOnly = std::move(changedOnly);
    setup.Plan.Connections = std::clamp(ftp.Connections, 1, kMaxConnections);
    setup.Plan.MakeClient = [ftp] { return CreateUploadClient(ftp); };
    return setup;
}

void StoreFingerprint(const std::string& iniFileName, const std::string& fingerprint) {
    // Another writer of the settings (a dialog's OK) must not have its keys replaced by the
    // text read here.
    std::optional<WriterLock> lock;
    LockDiaryOf(iniFileName, lock);
    SettingsWriter writer(iniFileName);
    writer.Text(SettingsKeys::Fingerprint, fingerprint);
    writer.Commit();
}

}  // namespace Sumirel
