/*
 * Holds the one table of settings rows and answers lookups against it. SettingsTable hands out
 * every row in table order, and FindSettingRow finds one row by its section and key. DefaultText
 * and DefaultNumber turn a row's default rule into the value a missing key reads as. The rows are
 * built from the typed key constants, so a row and its constant always carry the same section and
 * name.
 */
#include "settings/SettingsTable.h"

#include <stdexcept>
#include <string_view>

#include "platform/FileIO.h"

namespace Sumirel {

namespace {

using namespace SettingsKeys;
using DR = DefaultRule;
using S = Settings;
using F = FTPSetting;

// One row a key. Credentials are ScrambledRow; a default that follows the current folder or
// the caller's port says so by its rule.
const SettingRow kRows[] = {
    TextRow<&S::DiaryFileName>(DiaryFileName, "Diary.txt", DR::InCurrentFolder),
    TextRow<&S::HtmlFileName>(HtmlFileName, "Diary.html", DR::InCurrentFolder),
    TextRow<&S::TemplateFileName>(TemplateFileName, "Template.html", DR::InCurrentFolder),
    TextRow<&S::Separators, &DateSeparator::YearSep>(YearSep, "/"),
    TextRow<&S::Separators, &DateSeparator::MonSep>(MonSep, "/"),
    TextRow<&S::Separators, &DateSeparator::DaySep>(DaySep),
    TextRow<&S::AddStrings, &LenAddStrings::LenStartString>(LenStartString),
    TextRow<&S::AddStrings, &LenAddStrings::LenEndString>(LenEndString, "<BR>"),
    PathListRow<&S::OtherFiles>(OtherFiles),
    IntegerRow<&S::BackupCount>(BackupCount, 10),

    TextRow<&S::Ftp, &F::HostName>(HostName),
    ScrambledRow<&S::Ftp, &F::ID>(ID),
    ScrambledRow<&S::Ftp, &F::Pass>(Pass),
    TextRow<&S::Ftp, &F::DefaultDir>(DefaultDir),
    IntegerRow<&S::Ftp, &F::Port>(Port, 21, DR::CurrentPort),
    BoolRow<&S::Ftp, &F::DialUp>(DialUp, false),
    BoolRow<&S::Ftp, &F::QuitDialUp>(QuitDialUp, false),
    TextRow<&S::Ftp, &F::DialEntryName>(DialEntryName),
    ScrambledRow<&S::Ftp, &F::DialID>(DialID),
    ScrambledRow<&S::Ftp, &F::DialPass>(DialPass),
    TextRow<&S::Ftp, &F::Protocol>(Protocol, Protocols::kFtp),
    BoolRow<&S::Ftp, &F::Passive>(Passive, true),
    TextRow<&S::Ftp, &F::Fingerprint>(Fingerprint),
    IntegerRow<&S::Ftp, &F::Timeout>(Timeout, 60),
    BoolRow<&S::Ftp, &F::DeleteStale>(DeleteStale, false),
    IntegerRow<&S::Ftp, &F::MaxDeletes>(MaxDeletes, 10),
    IntegerRow<&S::Ftp, &F::Connections>(Connections, 2),

    TextRow<&S::Feed, &FeedSetting::FileName>(FeedFileName),
    TextRow<&S::Feed, &FeedSetting::Url>(FeedUrl),
    TextRow<&S::Feed, &FeedSetting::Title>(FeedTitle),
    IntegerRow<&S::Feed, &FeedSetting::Entries>(FeedEntries, 15),

    TextRow<&S::Archive, &ArchiveSetting::Folder>(ArchiveFolder),
    TextRow<&S::Archive, &ArchiveSetting::TemplateFileName>(ArchiveTemplateFileName),
    IntegerRow<&S::Archive, &ArchiveSetting::PageEntries>(ArchivePageEntries, 0),

    TextRow<&S::Images, &ImageSetting::Folder>(ImagesFolder, "images"),
    IntegerRow<&S::Images, &ImageSetting::MaxWidth>(ImagesMaxWidth, 1200),
    IntegerRow<&S::Images, &ImageSetting::MaxHeight>(ImagesMaxHeight, 1200),
    IntegerRow<&S::Images, &ImageSetting::ThumbWidth>(ImagesThumbWidth, 320),
    IntegerRow<&S::Images, &ImageSetting::Quality>(ImagesQuality, 85),
};

}  // namespace

// The span views the static array itself, in the order kRows lists its rows.
std::span<const SettingRow> SettingsTable() {
    return kRows;
}

const SettingRow& FindSettingRow(std::string_view section, std::string_view key) {
    // A linear scan in which the first match wins, so a section and key pair listed twice would
    // leave the later row unreachable.
    for (const SettingRow& row : kRows) {
        // The row's C strings are compared with the string_views by their characters, not by
        // pointer, so any text equal to the section and key names finds the row.
        if (row.Section == section && row.Key == key) {
            return row;
        }
    }
    // A key the table lacks is a program error, so it throws rather than falling back to any
    // default.
    throw std::logic_error("no settings row for [" + std::string(section) + "] " +
                           std::string(key));
}

std::string DefaultText(const SettingRow& row) {
    // CurrentFolder is asked on every call, so the default follows a change of working folder
    // between reads; for example, folder "/home/u" and row default "Diary.txt" give
    // "/home/u/Diary.txt".
    if (row.Rule == DefaultRule::InCurrentFolder) {
        return CurrentFolder() + "/" + row.DefaultText;
    }
    return row.DefaultText;
}

std::int32_t DefaultNumber(const SettingRow& row, std::optional<std::int32_t> currentPort) {
    // Only CurrentPort rows look at currentPort: the Port row gives 2121 when the caller passes
    // 2121, and 21 when it passes nullopt. Every other row ignores currentPort.
    return row.Rule == DefaultRule::CurrentPort ? currentPort.value_or(row.DefaultNumber)
                                                : row.DefaultNumber;
}

}  // namespace Sumirel
