// The writer lock beside a diary file, and the backups kept before a file is replaced.

#include "platform/WriterLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backups.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Sumirel::WriterLock;
using SumirelTest::ReadBytes;
using SumirelTest::TempDir;

// The expected lock name is a dot-prefixed ".lock" file in the diary's own folder.
TEST(WriterLockTest, SecondWriterWaitsThenFailsNamingTheDiary) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", "");
    EXPECT_EQ(WriterLock::LockFileName(diary), dir.File(".Diary.txt.lock"));
    {
        const WriterLock first(diary);
        try {
            // The first lock is still in scope, so this one waits its 200ms and then throws.
            const WriterLock second(diary, 200ms);
            ADD_FAILURE() << "two writers held the lock";
        } catch (const Sumirel::LockBusyError& error) {
            // The message is Shift-JIS text around the diary path exactly as it was passed in.
            EXPECT_EQ(std::string(error.what()),
                      SumirelTest::Sjis("ファイル \"") + diary +
                          SumirelTest::Sjis("\" は別の書き込みが使用中です。"
                                            "しばらくしてからやり直してください。"));
        }
    }
    // Let go with the first writer: the next one gets it at once.
    const WriterLock third(diary, 0ms);
    // Releasing a lock leaves its file in place; only the lock on it is dropped.
    EXPECT_TRUE(std::filesystem::exists(WriterLock::LockFileName(diary)));
}

TEST(WriterLockTest, LockInAFolderThatCannotBeWrittenIsAFileError) {
    // The folder does not exist, so the lock file cannot be created; that is a FileError, not a
    // busy lock.
    EXPECT_THROW(WriterLock("/nonexistent/Diary.txt", 0ms), Sumirel::FileError);
}

// Every name of one diary takes one lock, kept beside the real file, private to its owner.
TEST(WriterLockTest, EveryNameOfOneDiaryTakesOnePrivateLock) {
    TempDir dir;
    // A real folder, a directory link to it and a file link to the diary give three names for one
    // file.
    std::filesystem::create_directory(dir.File("real"));
    const std::string diary = dir.Write("real/Diary.txt", "");
    std::filesystem::create_directory_symlink(dir.File("real"), dir.File("link"));
    std::filesystem::create_symlink(diary, dir.File("Alias.txt"));
    const std::string lockFile = dir.File("real/.Diary.txt.lock");
    // The names go through the folder link, through the file link, and through "..".
    for (const std::string& name :
         {dir.File("link/Diary.txt"), dir.File("Alias.txt"), dir.File("link/../real/Diary.txt")}) {
        SCOPED_TRACE(name);
        // Each name resolves to the lock file in the real folder.
        EXPECT_EQ(WriterLock::LockFileName(name), lockFile);
        // The lock is taken under the real path and then tried under the alias; a busy result
        // proves both share one lock.
        const WriterLock held(diary);
        EXPECT_THROW(WriterLock(name, 0ms), Sumirel::LockBusyError);
    }
    struct stat info {};
    ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
    // 0600 means only the owner can read or write the lock file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A lock file left open to others by an earlier version is made private when taken.
    ::chmod(lockFile.c_str(), 0644);
    { const WriterLock again(diary); }
    // Taking the lock again reset the mode from 0644 to 0600.
    ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriterLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", "");
    std::filesystem::create_symlink(dir.File("elsewhere"), dir.File(".Diary.txt.lock"));
    // The lock name is a link to a file that does not exist, and taking the lock fails rather than
    // following it.
    EXPECT_THROW(WriterLock(diary, 0ms), Sumirel::FileError);
    // The link's target was never created, so the lock file was not opened through the link.
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
}

using Clock = std::chrono::system_clock;

// 2024-05-01 12:34:56.000 local time, plus `ms` milliseconds.
Clock::time_point At(int ms) {
    // tm_year counts from 1900 and tm_mon from 0, and tm_isdst = -1 lets mktime choose daylight
    // saving. ms may be negative to move the clock back.
    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 4;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_min = 34;
    local.tm_sec = 56;
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(ms);
}

// Keeps only the last path component, so the expected names do not depend on where the temp dir
// is.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        names.push_back(std::filesystem::path(path).filename().string());
    }
    return names;
}

std::vector<std::string> Contents(const std::vector<std::string>& paths) {
    std::vector<std::string> contents;
    for (const std::string& path : paths) {
        contents.push_back(ReadBytes(path));
    }
    return contents;
}

// Copies are named so that they sort in the order they were made, whatever the clock says,
// and pruning removes the oldest, never the copy just made.
TEST(BackupsTest, NamesSortInTheOrderMadeAndPruningKeepsTheNewest) {
    TempDir dir;
    const std::string diary = dir.File("Diary.txt");
    // The diary does not exist yet, so no copy is made, "" comes back and no backup folder
    // appears.
    EXPECT_EQ(Sumirel::KeepBackup(diary, 3, false, At(0)), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("backup"))) << "a missing file was copied";

    // Each name is the file name plus a timestamp to the millisecond. When the clock would give a
    // name no later than the last one, the milliseconds step one past it. For example, the second
    // copy at 0 becomes 001, the fourth at 998 becomes 999, and the copy taken with the clock 5000
    // ms back still becomes 001 after 000.
    const struct {
        int ms;  // the clock at the copy
        const char* name;
    } copies[] = {
        {0, "Diary.txt.20240501-123456-000"},
        {0, "Diary.txt.20240501-123456-001"},  // the same millisecond
        {998, "Diary.txt.20240501-123456-998"},
        {998, "Diary.txt.20240501-123456-999"},
        {998, "Diary.txt.20240501-123457-000"},    // carried into the next second
        {-5000, "Diary.txt.20240501-123457-001"},  // the clock went back
        {1500, "Diary.txt.20240501-123457-500"},
    };
    int version = 0;
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        // The diary is rewritten before every copy, so each backup's content shows which version
        // it holds.
        dir.Write("Diary.txt", "v" + std::to_string(++version));
        const std::string made = Sumirel::KeepBackup(diary, 3, false, At(copy.ms));
        EXPECT_EQ(std::filesystem::path(made).filename().string(), copy.name);
        EXPECT_EQ(ReadBytes(made), "v" + std::to_string(version));
    }
    // Keep is 3, so after seven copies only the last three remain, listed oldest first.
    EXPECT_EQ(
        Names(Sumirel::BackupsOf(diary)),
        (std::vector<std::string>{"Diary.txt.20240501-123457-000", "Diary.txt.20240501-123457-001",
                                  "Diary.txt.20240501-123457-500"}));
    EXPECT_EQ(Contents(Sumirel::BackupsOf(diary)), (std::vector<std::string>{"v5", "v6", "v7"}));
}

// Each case starts from two copies under older name forms (v1, v2), copies v3 to v11 with keep 20
// so nothing is pruned, and adds two unrelated files. It then makes one more copy (v12) with the
// case's keep and always. Twelve copies exist before pruning, so 11 drops only v1, and -1 keeps
// the default ten.
TEST(BackupsTest, HowManyAreKept) {
    const struct {
        const char* name;
        int keep;
        bool always;
        std::vector<std::string> kept;  // contents, oldest first
    } cases[] = {
        {"negative_keeps_the_default_ten",
         -1,
         false,
         {"v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12"}},
        {"eleven_keeps_the_older_names_too",
         11,
         false,
         {"v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12"}},
        {"zero_removes_all", 0, false, {}},
        {"zero_but_always_keeps_the_new_copy_alone", 0, true, {"v12"}},
        {"two", 2, false, {"v11", "v12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string diary = dir.File("Diary.txt");
        // Copies of earlier versions' names, which sort first within their second.
        std::filesystem::create_directory(dir.File("backup"));
        dir.Write("backup/Diary.txt.20240501-123456", "v1");
        dir.Write("backup/Diary.txt.20240501-123456-2", "v2");
        for (int i = 3; i <= 11; ++i) {
            dir.Write("Diary.txt", "v" + std::to_string(i));
            // The clock moves one millisecond per copy, so each name is distinct before the v12
            // copy.
            Sumirel::KeepBackup(diary, 20, false, At(i));
        }
        // A copy of another file and a non-timestamp suffix must never be counted or removed as
        // backups of Diary.txt.
        dir.Write("backup/Other.txt.20240501-123456-000", "other");
        dir.Write("backup/Diary.txt.notes", "notes");
        dir.Write("Diary.txt", "v12");
        // This copy's clock is earlier than the setup copies, yet it must still count as the
        // newest.
        Sumirel::KeepBackup(diary, c.keep, c.always, At(0));
        EXPECT_EQ(Contents(Sumirel::BackupsOf(diary)), c.kept);
        EXPECT_EQ(ReadBytes(dir.File("backup/Other.txt.20240501-123456-000")), "other");
        EXPECT_EQ(ReadBytes(dir.File("backup/Diary.txt.notes")), "notes");
        // Pruning touches only the backup folder, never the diary itself.
        EXPECT_EQ(ReadBytes(diary), "v12");
    }
}

TEST(BackupsTest, CopyKeepsTheFilesPermissions) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", "private");
    ::chmod(diary.c_str(), 0600);
    Sumirel::KeepBackup(diary, 1, false, At(0));
    const auto kept = Sumirel::BackupsOf(diary);
    ASSERT_EQ(kept.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(kept[0].c_str(), &info), 0);
    // The backup keeps the 0600 mode set on the diary.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
