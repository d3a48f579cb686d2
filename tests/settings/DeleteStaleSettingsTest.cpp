/*
 * Checks how LoadSettings reads the DeleteStale and MaxDeletes keys of the FTP section, and that
 * the settings table declares the first as a flag and the second as an integer. Each case writes a
 * whole settings file and loads it again, so only the two fields are compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/LoadSettings.h"
#include "settings/SettingsTable.h"
#include "support/TempDir.h"

namespace {

using namespace Sumirel;
using SumirelTest::TempDir;

// Deleting stale files from the server is off unless the file says otherwise.
TEST(DeleteStaleSettings, DefaultsAndStoredValues) {
    TempDir dir;
    struct Case {
        const char* file;
        bool deleteStale;
        std::int32_t maxDeletes;
    };
    // Section and key names match in any case, and blanks around a value are dropped. "yes" and
    // "many" are unreadable values, so each key falls back on its own to false and 10.
    // MaxDeletes=0 stays 0 rather than becoming the default.
    const Case cases[] = {
        {"[FTP]\r\nHostName=h\r\n", false, 10},
        {"[FTP]\r\nDeleteStale=1\r\nMaxDeletes=2\r\n", true, 2},
        {"[ftp]\r\ndeletestale = 1 \r\nmaxdeletes=0\r\n", true, 0},
        {"[FTP]\r\nDeleteStale=yes\r\nMaxDeletes=many\r\n", false, 10},
    };
    for (const Case& c : cases) {
        // Every case rewrites the same file name, so no key can carry over from an earlier case.
        const Settings s = LoadSettings(dir.Write("sumirel.ini", c.file));
        EXPECT_EQ(s.Ftp.DeleteStale, c.deleteStale) << c.file;
        EXPECT_EQ(s.Ftp.MaxDeletes, c.maxDeletes) << c.file;
    }
    // The table rows give the kind that the readers and writers use for these keys.
    EXPECT_EQ(FindSettingRow(SettingsKeys::DeleteStale).Kind, SettingKind::Bool);
    EXPECT_EQ(FindSettingRow(SettingsKeys::MaxDeletes).Kind, SettingKind::Integer);
}

}  // namespace
