#pragma once
// The settings the main window holds, as plain value records. Field names are the names of
// the settings keys that fill them.

#include <cstdint>
#include <string>
#include <vector>

namespace Sumirel {

struct DateSeparator {
    std::string YearSep = "/";
    std::string MonSep = "/";
    std::string DaySep;
};

struct LenAddStrings {
    std::string LenStartString;
    std::string LenEndString;
};

// The credentials (ID, Pass, DialID, DialPass) are held in plain form; only the settings file
// holds them scrambled.
struct FTPSetting {
    std::string HostName;
    std::string ID;
    std::string Pass;
    std::string DefaultDir;
    std::int32_t Port = 0;
    bool DialUp = false;
    bool QuitDialUp = false;
    std::string DialEntryName;
    std::string DialID;
    std::string DialPass;
    // How the files travel: "FTP" (plain), "FTPES" (FTP with explicit TLS) or "SFTP".
    std::string Protocol = "FTP";
    bool Passive = true;  // FTP and FTPES: passive data connections (active when false)
    // The server's identity the user trusted: a certificate's SHA-256 fingerprint
    // ("AB:CD:...") for FTPES, a host key's ("SHA256:...") for SFTP; empty when none.
    std::string Fingerprint;
    std::int32_t Timeout = 60;  // seconds without any data moving before a transfer fails
    // Delete from the server the generated files the site no longer has, at most MaxDeletes
    // of them in one upload (more: none, and the log says how many).
    bool DeleteStale = false;
    std::int32_t MaxDeletes = 10;
    // Connections an upload may open to send many files side by side (1 to 8; others are
    // taken as the nearest of those).
    std::int32_t Connections = 2;
};

// The protocols Protocol may name.
namespace Protocols {
inline constexpr char kFtp[] = "FTP";
inline constexpr char kFtpes[] = "FTPES";
inline constexpr char kSftp[] = "SFTP";
}  // namespace Protocols

// The Atom feed of the newest entries. An empty FileName means no feed; Url is the public
// address of the diary page, which the feed's links and ids are made from.
struct FeedSetting {
    std::string FileName;
    std::string Url;
    std::string Title;  // empty: the page's <title>, else 日記
    std::int32_t Entries = 15;
};

// Month pages beside the diary page. An empty Folder means none, as before: the diary page
// then holds every entry unless PageEntries says otherwise.
struct ArchiveSetting {
    std::string Folder;            // where the month pages go; inside the diary page's folder
    std::string TemplateFileName;  // empty: the diary page's template
    std::int32_t PageEntries = 0;  // how many of the newest entries the diary page holds; 0: all
};

// Pictures put into entries: where their copies go and how large they may be.
struct ImageSetting {
    std::string Folder = "images";  // a relative name is taken beside the diary page
    std::int32_t MaxWidth = 1200;   // the copy fits into MaxWidth by MaxHeight pixels
    std::int32_t MaxHeight = 1200;
    std::int32_t ThumbWidth = 320;  // the thumbnail the entry shows is no wider
    std::int32_t Quality = 85;      // JPEG quality of the copies, 1 to 100
};

struct Settings {
    std::string DiaryFileName;
    std::string HtmlFileName;
    std::string TemplateFileName;
    DateSeparator Separators;
    LenAddStrings AddStrings;
    FTPSetting Ftp;
    std::vector<std::string> OtherFiles;
    FeedSetting Feed;
    ArchiveSetting Archive;
    ImageSetting Images;
    // How many copies of the diary and the template to keep before replacing them; 0 keeps
    // none.
    std::int32_t BackupCount = 10;
};

// Section and key names of the settings file.
namespace SettingsKeys {
inline constexpr char kFiles[] = "Files";
inline constexpr char kSettings[] = "Settings";
inline constexpr char kFtp[] = "FTP";
inline constexpr char kFeed[] = "Feed";
inline constexpr char kArchive[] = "Archive";
inline constexpr char kImages[] = "Images";
}  // namespace SettingsKeys

}  // namespace Sumirel
