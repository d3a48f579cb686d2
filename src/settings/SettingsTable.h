#pragma once
// Every key of the settings file in one table: its section, name, kind and default, and the
// field of the settings record it fills. LoadSettings, the two settings dialogs and
// sumirel-cli read and write the file through it, so a new key is one row in
// SettingsTable.cpp and its field in Settings.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/Settings.h"

namespace Sumirel {

enum class SettingKind {
    Text,       // stored as it is
    Scrambled,  // a credential: ScrambleText on writing, UnscrambleText on reading
    Integer,    // written in decimal; a text that is no whole number gives the default
    Bool,       // written "1" or "0"; a text that is no whole number gives the default
    PathList,   // the target files: the lines of the settings dialog's box, joined by "<"
};

// Where a missing key's value comes from.
enum class DefaultRule {
    AsWritten,        // the row's default
    InCurrentFolder,  // the current folder (asked afresh at every read), "/", the row's default
    CurrentPort,      // the port the caller's client holds; the row's default when it has none
};

using TextField = std::string& (*)(Settings&);
using IntegerField = std::int32_t& (*)(Settings&);
using BoolField = bool& (*)(Settings&);
using ListField = std::vector<std::string>& (*)(Settings&);
using SettingField = std::variant<TextField, IntegerField, BoolField, ListField>;

struct SettingRow {
    const char* Section;
    const char* Key;
    SettingKind Kind;
    const char* DefaultText;     // Text, Scrambled (plain) and PathList (stored form)
    std::int32_t DefaultNumber;  // Integer, and Bool as 1 or 0
    DefaultRule Rule;
    SettingField Field;
};

// The field a row fills, reached through the record's members: FieldOf<&Settings::Ftp,
// &FTPSetting::Port> is settings.Ftp.Port.
template <auto... Members>
auto& FieldOf(Settings& settings) {
    return (settings.*....*Members);
}

// A key as the code names it: its section and name, typed by what it holds. Code that reads
// or writes one key names it by its constant below, so that a misspelt key, or a number
// stored as text, does not compile; the table's rows are made from the same constants.
template <typename Value>
struct SettingKey {
    const char* Section;
    const char* Name;
};
using TextKey = SettingKey<std::string>;  // Text and Scrambled rows
using IntegerKey = SettingKey<std::int32_t>;
using BoolKey = SettingKey<bool>;
using PathListKey = SettingKey<std::vector<std::string>>;  // read and written in stored form

namespace SettingsKeys {
inline constexpr TextKey DiaryFileName{kFiles, "DiaryFileName"};
inline constexpr TextKey HtmlFileName{kFiles, "HtmlFileName"};
inline constexpr TextKey TemplateFileName{kFiles, "TemplateFileName"};
inline constexpr TextKey YearSep{kSettings, "YearSep"};
inline constexpr TextKey MonSep{kSettings, "MonSep"};
inline constexpr TextKey DaySep{kSettings, "DaySep"};
inline constexpr TextKey LenStartString{kSettings, "LenStartString"};
inline constexpr TextKey LenEndString{kSettings, "LenEndString"};
inline constexpr PathListKey OtherFiles{kSettings, "OtherFiles"};
inline constexpr IntegerKey BackupCount{kSettings, "BackupCount"};

inline constexpr TextKey HostName{kFtp, "HostName"};
inline constexpr TextKey ID{kFtp, "ID"};
inline constexpr TextKey Pass{kFtp, "Pass"};
inline constexpr TextKey DefaultDir{kFtp, "DefaultDir"};
inline constexpr IntegerKey Port{kFtp, "Port"};
inline constexpr BoolKey DialUp{kFtp, "DialUp"};
inline constexpr BoolKey QuitDialUp{kFtp, "QuitDialUp"};
inline constexpr TextKey DialEntryName{kFtp, "DialEntryName"};
inline constexpr TextKey DialID{kFtp, "DialID"};
inline constexpr TextKey DialPass{kFtp, "DialPass"};
inline constexpr TextKey Protocol{kFtp, "Protocol"};
inline constexpr BoolKey Passive{kFtp, "Passive"};
inline constexpr TextKey Fingerprint{kFtp, "Fingerprint"};
inline constexpr IntegerKey Timeout{kFtp, "Timeout"};
inline constexpr BoolKey DeleteStale{kFtp, "DeleteStale"};
inline constexpr IntegerKey MaxDeletes{kFtp, "MaxDeletes"};
inline constexpr IntegerKey Connections{kFtp, "Connections"};

inline constexpr TextKey FeedFileName{kFeed, "FileName"};
inline constexpr TextKey FeedUrl{kFeed, "Url"};
inline constexpr TextKey FeedTitle{kFeed, "Title"};
inline constexpr IntegerKey FeedEntries{kFeed, "Entries"};
inline constexpr TextKey ArchiveFolder{kArchive, "Folder"};
inline constexpr TextKey ArchiveTemplateFileName{kArchive, "TemplateFileName"};
inline constexpr IntegerKey ArchivePageEntries{kArchive, "PageEntries"};
inline constexpr TextKey ImagesFolder{kImages, "Folder"};
inline constexpr IntegerKey ImagesMaxWidth{kImages, "MaxWidth"};
inline constexpr IntegerKey ImagesMaxHeight{kImages, "MaxHeight"};
inline constexpr IntegerKey ImagesThumbWidth{kImages, "ThumbWidth"};
inline constexpr IntegerKey ImagesQuality{kImages, "Quality"};
}  // namespace SettingsKeys

// Rows of each kind, as the table writes them.
template <auto... Members>
constexpr SettingRow TextRow(TextKey key, const char* defaultText = "",
                             DefaultRule rule = DefaultRule::AsWritten) {
    return {key.Section, key.Name, SettingKind::Text, defaultText, 0, rule, &FieldOf<Members...>};
}
template <auto... Members>
constexpr SettingRow ScrambledRow(TextKey key) {
    return {key.Section,         key.Name, SettingKind::Scrambled, "", 0, DefaultRule::AsWritten,
            &FieldOf<Members...>};
}
template <auto... Members>
constexpr SettingRow IntegerRow(IntegerKey key, std::int32_t defaultNumber,
                                DefaultRule rule = DefaultRule::AsWritten) {
    return {key.Section,   key.Name, SettingKind::Integer, "",
            defaultNumber, rule,     &FieldOf<Members...>};
}
template <auto... Members>
constexpr SettingRow BoolRow(BoolKey key, bool defaultValue) {
    return {key.Section,          key.Name,
            SettingKind::Bool,    "",
            defaultValue ? 1 : 0, DefaultRule::AsWritten,
            &FieldOf<Members...>};
}
template <auto... Members>
constexpr SettingRow PathListRow(PathListKey key) {
    return {key.Section,         key.Name, SettingKind::PathList, "", 0, DefaultRule::AsWritten,
            &FieldOf<Members...>};
}

// Every row, in the order the dialogs write their keys.
std::span<const SettingRow> SettingsTable();

// The row of a key; throws std::logic_error for a key the table lacks (a program error).
const SettingRow& FindSettingRow(std::string_view section, std::string_view key);
template <typename Value>
const SettingRow& FindSettingRow(const SettingKey<Value>& key) {
    return FindSettingRow(key.Section, key.Name);
}

// A row's default. `currentPort` is the port the caller's client holds, if it has one.
std::string DefaultText(const SettingRow& row);
std::int32_t DefaultNumber(const SettingRow& row, std::optional<std::int32_t> currentPort);

}  // namespace Sumirel
