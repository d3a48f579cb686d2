#include "settings/FileRoles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/PlatformMessages.h"

namespace Sumirel {

namespace {

struct RoleFile {
    const char* role;
    std::string fileName;
    std::filesystem::path resolved;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

RoleFile Identify(const char* role, const std::string& fileName) {
    RoleFile file{role, fileName, {}};
    const std::filesystem::path native = NativePath(fileName);
    std::error_code ec;
    file.resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(native, ec), ec);
    if (ec) {
        file.resolved = std::filesystem::absolute(native, ec).lexically_normal();
    }
    struct stat info {};
    if (::stat(native.c_str(), &info) == 0) {
        file.exists = true;
        file.device = info.st_dev;
        file.inode = info.st_ino;
    }
    return file;
}

// Whether the two names lead to one file now. Both are held open while they are compared:
// from two separate stats, a file another writer replaced in between could hand its inode
// number on to the other name's new file, and two files would look like one.
bool HeldAsOne(const std::string& a, const std::string& b) {
    const int first = ::open(NativePath(a).c_str(), O_PATH | O_CLOEXEC);
    const int second = ::open(NativePath(b).c_str(), O_PATH | O_CLOEXEC);
    struct stat one {};
    struct stat two {};
    const bool same = first >= 0 && second >= 0 && ::fstat(first, &one) == 0 &&
                      ::fstat(second, &two) == 0 && one.st_dev == two.st_dev &&
                      one.st_ino == two.st_ino;
    for (const int fd : {first, second}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return same;
}

bool SameFile(const RoleFile& a, const RoleFile& b) {
    return a.resolved == b.resolved || (a.exists && b.exists && a.device == b.device &&
                                        a.inode == b.inode && HeldAsOne(a.fileName, b.fileName));
}

}  // namespace

void CheckFileRoles(const Settings& settings) {
    using namespace PlatformMessages;
    std::vector<RoleFile> files;
    const auto add = [&files](const char* role, const std::string& fileName) {
        if (!fileName.empty()) {
            files.push_back(Identify(role, fileName));
        }
    };
    add(kRoleDiary, settings.DiaryFileName);
    add(kRoleTemplate, settings.TemplateFileName);
    add(kRolePage, settings.HtmlFileName);
    add(kRoleFeed, settings.Feed.FileName);
    for (const std::string& target : settings.OtherFiles) {
        add(kRoleTarget, target);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // A target file listed twice is only updated twice, with the same entry.
            const bool bothTargets = files[i].role == kRoleTarget && files[j].role == kRoleTarget;
            if (!bothTargets && SameFile(files[i], files[j])) {
                throw PlatformError(std::string(files[j].role) + " \"" + files[j].fileName +
                                    kRoleClashMiddle + files[i].role + " \"" + files[i].fileName +
                                    kRoleClashEnd);
            }
        }
    }
}

}  // namespace Sumirel
