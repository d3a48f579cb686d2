#pragma once
// Reading and writing the settings file key by key through the settings table: credentials
// are unscrambled on reading and scrambled on writing, a missing key gives the table's
// default. The two dialogs work on the file through these; LoadSettings fills the whole record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"
#include "settings/SettingsTable.h"

namespace Sumirel {

// The settings file as read once.
class SettingsReader {
public:
    // Throws FileError when the file exists but cannot be read: that is never "all defaults".
    // `currentPort` is the port the caller's client holds (the default of Port), if any.
    explicit SettingsReader(const std::string& iniFileName,
                            std::optional<std::int32_t> currentPort = std::nullopt);

    // A text, credential (plain) or target list (in its stored form, "<" between lines).
    std::string Text(std::string_view section, std::string_view key) const;
    std::int32_t Integer(std::string_view section, std::string_view key) const;
    bool Bool(std::string_view section, std::string_view key) const;
    // Whether the file holds the key at all, whatever its value.
    bool Holds(std::string_view section, std::string_view key) const;

    // The same, for a key named by its constant.
    std::string Text(const TextKey& key) const { return Text(key.Section, key.Name); }
    std::string Text(const PathListKey& key) const { return Text(key.Section, key.Name); }
    std::int32_t Integer(const IntegerKey& key) const { return Integer(key.Section, key.Name); }
    bool Bool(const BoolKey& key) const { return Bool(key.Section, key.Name); }
    template <typename Value>
    bool Holds(const SettingKey<Value>& key) const {
        return Holds(key.Section, key.Name);
    }

    std::string Text(const SettingRow& row) const;
    std::int32_t Integer(const SettingRow& row) const;
    bool Bool(const SettingRow& row) const;

private:
    IniText text_;
    std::optional<std::int32_t> currentPort_;
};

// Keys to store, gathered and written by Commit in one atomic replacement of the file. When a
// credential is among them the file ends readable and writable by its owner only.
class SettingsWriter {
public:
    explicit SettingsWriter(std::string iniFileName);

    // A text, a credential in plain form or a target list in its stored form. Throws
    // IniWriteError, storing nothing, for a value no line can hold.
    void Text(std::string_view section, std::string_view key, const std::string& value);
    void Integer(std::string_view section, std::string_view key, std::int32_t value);
    void Bool(std::string_view section, std::string_view key, bool value);
    // The same, for a key named by its constant.
    void Text(const TextKey& key, const std::string& value) { Text(key.Section, key.Name, value); }
    void Text(const PathListKey& key, const std::string& value) {
        Text(key.Section, key.Name, value);
    }
    void Integer(const IntegerKey& key, std::int32_t value) {
        Integer(key.Section, key.Name, value);
    }
    void Bool(const BoolKey& key, bool value) { Bool(key.Section, key.Name, value); }

    // Throws IniWriteError, the file left as it was, when it cannot be read back or replaced.
    void Commit();

private:
    IniEdit edit_;
};

}  // namespace Sumirel
