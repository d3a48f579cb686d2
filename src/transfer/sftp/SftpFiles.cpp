#include "transfer/sftp/SftpFiles.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "platform/FileIO.h"
#include "platform/qt/ShiftJisCodec.h"
#include "transfer/TransferFacts.h"
#include "transfer/TransferMessages.h"
#include "transfer/sftp/SftpRename.h"

namespace Sumirel::Sftp {

namespace {

using TransferMessages::Message;

// Bytes per SFTP write request. libssh 0.10 waits for each write's answer, so larger requests
// mean fewer round trips; OpenSSH's server takes requests up to 256 KiB.
constexpr std::size_t kWriteChunk = 128 * 1024;
// Bytes asked for per read request; every server answers this much.
constexpr std::size_t kReadChunk = 32 * 1024;
// Entries of one folder listing at most: a server that never ends its listing is cut off.
constexpr std::size_t kMaxListing = 1000000;

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool IsFolder(const sftp_attributes attributes) {
    return attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
}

// The size the server reports for a file, checked against the size sent.
void CheckSize(Connection& c, const std::string& path, const std::string& name,
               std::int64_t expected) {
    sftp_attributes attributes = sftp_stat(c.sftp, path.c_str());
    if (attributes == nullptr) {
        FailRequest(c, Message(TransferMessages::kSftpCannotCheckSize).arg(Text(name)));
    }
    const std::uint64_t size = attributes->size;
    sftp_attributes_free(attributes);
    if (size != static_cast<std::uint64_t>(expected)) {
        Fail(Kind::Final,
             Message(TransferMessages::kSftpSizeDiffers).arg(Text(name)).arg(expected).arg(size));
    }
}

bool Exists(Connection& c, const std::string& path) {
    sftp_attributes attributes = sftp_lstat(c.sftp, path.c_str());
    if (attributes == nullptr) {
        if (!c.Alive()) {
            FailLost(c);
        }
        return false;
    }
    sftp_attributes_free(attributes);
    return true;
}

// Renames the sent file over the final name: atomically where the server offers
// posix-rename. A plain rename refuses to replace a file: the live one is moved aside, the
// new one renamed in, and the old one removed only then (put back when the second rename
// fails), so the live name never stands empty for longer than one rename.
void RenameIntoPlace(Connection& c, const std::string& from, const std::string& to,
                     const std::string& aside, const std::string& name) {
    const QString what = Message(TransferMessages::kSftpCannotRename).arg(Text(name));
    if (c.posixRename) {
        if (const auto refused = PosixRename(c.sftp, from, to)) {
            if (!c.Alive()) {
                FailLost(c);
            }
            Fail(Kind::Final, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(*refused)));
        }
        return;
    }
    if (sftp_rename(c.sftp, from.c_str(), to.c_str()) == 0) {
        return;
    }
    sftp_attributes existing = sftp_lstat(c.sftp, to.c_str());
    if (existing == nullptr) {
        FailRequest(c, what);
    }
    const bool isFolder = IsFolder(existing);
    sftp_attributes_free(existing);
    if (isFolder) {
        Fail(Kind::Final, Message(TransferMessages::kSftpFolderInTheWay).arg(what));
    }
    sftp_unlink(c.sftp, aside.c_str());
    if (sftp_rename(c.sftp, to.c_str(), aside.c_str()) != 0) {
        FailRequest(c, what);
    }
    if (sftp_rename(c.sftp, from.c_str(), to.c_str()) != 0) {
        sftp_rename(c.sftp, aside.c_str(), to.c_str());
        FailRequest(c, what);
    }
    sftp_unlink(c.sftp, aside.c_str());
    c.movedAside = true;
}
}  // namespace

void ChangeFolder(Connection& c, const std::string& folder) {
    const std::string target = folder.front() == '/' ? folder : JoinPath(c.current, folder);
    char* resolved = sftp_canonicalize_path(c.sftp, target.c_str());
    if (resolved == nullptr) {
        FailRequest(c, Message(TransferMessages::kSftpCannotChangeFolder).arg(Text(folder)));
    }
    const std::string path = resolved;
    ssh_string_free_char(resolved);
    sftp_attributes attributes = sftp_stat(c.sftp, path.c_str());
    if (attributes == nullptr) {
        FailRequest(c, Message(TransferMessages::kSftpCannotChangeFolder).arg(Text(folder)));
    }
    const bool isFolder = IsFolder(attributes);
    sftp_attributes_free(attributes);
    if (!isFolder) {
        Fail(Kind::Final, Message(TransferMessages::kSftpNotAFolder).arg(Text(folder)));
    }
    c.current = path;
}

void StageFile(Connection& c, LocalSource& local, const std::string& localPath,
               const std::string& name, const std::string& shown) {
    const std::string temp = JoinPath(c.current, TemporaryName(name));
    sftp_file remote = sftp_open(c.sftp, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (remote == nullptr) {
        FailRequest(c, Message(TransferMessages::kSftpCannotWrite).arg(Text(shown)));
    }
    try {
        std::vector<char> buffer(kWriteChunk);
        std::int64_t total = 0;
        while (total < local.Size()) {
            const auto want = std::min<std::int64_t>(local.Size() - total, kWriteChunk);
            const std::int64_t got = local.Read(buffer.data(), want);
            if (got == 0) {
                Fail(Kind::Final, Text(FileError(FileError::Operation::Read, localPath,
                                                 TransferMessages::kSftpFileShrank)
                                           .what()));
            }
            if (sftp_write(remote, buffer.data(), static_cast<std::size_t>(got)) != got) {
                FailRequest(c, Message(TransferMessages::kSftpCannotWrite).arg(Text(shown)));
            }
            total += got;
            c.sent = total;
            c.activity++;
        }
        const int closed = sftp_close(remote);
        remote = nullptr;
        if (closed != 0) {
            FailRequest(c, Message(TransferMessages::kSftpCannotWrite).arg(Text(shown)));
        }
        // Checked before the rename, so that a short file never replaces a good one.
        CheckSize(c, temp, shown, local.Size());
    } catch (...) {
        if (remote != nullptr) {
            sftp_close(remote);
        }
        if (c.Alive()) {
            sftp_unlink(c.sftp, temp.c_str());
        }
        throw;
    }
}

void PlaceFile(Connection& c, std::int64_t size, const std::string& name,
               const std::string& shown) {
    const std::string temp = JoinPath(c.current, TemporaryName(name));
    const std::string final = JoinPath(c.current, name);
    RenameIntoPlace(c, temp, final, JoinPath(c.current, AsideName(name)), shown);
    CheckSize(c, final, shown, size);
    if (Exists(c, temp)) {
        Fail(Kind::Final, Message(TransferMessages::kRenameClaimed).arg(Text(shown)));
    }
}

Leftovers TidyFile(Connection& c, const std::string& name) {
    Leftovers found;
    const std::string temp = JoinPath(c.current, TemporaryName(name));
    const std::string aside = JoinPath(c.current, AsideName(name));
    const std::string final = JoinPath(c.current, name);
    found.PartRemoved = Exists(c, temp) && sftp_unlink(c.sftp, temp.c_str()) == 0;
    if (Exists(c, aside)) {
        if (Exists(c, final)) {
            found.OldRemoved = sftp_unlink(c.sftp, aside.c_str()) == 0;
        } else {
            found.OldRestored = sftp_rename(c.sftp, aside.c_str(), final.c_str()) == 0;
        }
    }
    if (!c.Alive()) {
        FailLost(c);
    }
    return found;
}

void MakeFolder(Connection& c, const std::string& name, const std::string& shown) {
    const std::string path = JoinPath(c.current, name);
    sftp_attributes attributes = sftp_stat(c.sftp, path.c_str());
    if (attributes != nullptr) {
        const bool isFolder = IsFolder(attributes);
        sftp_attributes_free(attributes);
        if (!isFolder) {
            Fail(Kind::Final, Message(TransferMessages::kSftpNotAFolder).arg(Text(shown)));
        }
        return;
    }
    if (!c.Alive()) {
        FailLost(c);
    }
    if (sftp_mkdir(c.sftp, path.c_str(), 0755) != 0) {
        FailRequest(c, Message(TransferMessages::kSftpCannotMakeFolder).arg(Text(shown)));
    }
}

std::optional<std::vector<RemoteEntry>> ListEntries(Connection& c, const std::string& name,
                                                    const std::string& shown) {
    const std::string path = name.empty() ? c.current : JoinPath(c.current, name);
    sftp_dir dir = sftp_opendir(c.sftp, path.c_str());
    if (dir == nullptr) {
        if (!c.Alive()) {
            FailLost(c);
        }
        return std::nullopt;
    }
    std::vector<RemoteEntry> entries;
    while (sftp_attributes attributes = sftp_readdir(c.sftp, dir)) {
        c.activity++;
        const std::string entryName = attributes->name != nullptr ? attributes->name : "";
        if (entryName.empty() || entryName == "." || entryName == "..") {
            sftp_attributes_free(attributes);
            continue;
        }
        RemoteEntry entry;
        entry.Name = entryName;
        entry.IsFolder = IsFolder(attributes);
        if (attributes->type != SSH_FILEXFER_TYPE_SYMLINK &&
            (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0) {
            entry.Size = static_cast<std::int64_t>(attributes->size);
        }
        sftp_attributes_free(attributes);
        entries.push_back(std::move(entry));
        if (entries.size() > kMaxListing) {
            sftp_closedir(dir);
            const QString folder = shown.empty() ? QString::fromUtf8(path) : Text(shown);
            Fail(Kind::Final,
                 Message(TransferMessages::kSftpListingTooLong).arg(folder).arg(kMaxListing));
        }
    }
    const bool complete = sftp_dir_eof(dir) != 0;
    sftp_closedir(dir);
    if (!c.Alive()) {
        FailLost(c);
    }
    // A listing that broke off is no listing: what it left out would look deleted.
    if (!complete) {
        return std::nullopt;
    }
    return entries;
}

std::optional<std::string> FetchFile(Connection& c, const std::string& name,
                                     const std::string& shown, std::size_t maxBytes) {
    const std::string path = JoinPath(c.current, name);
    const QString what = Message(TransferMessages::kSftpCannotRead).arg(Text(shown));
    sftp_file file = sftp_open(c.sftp, path.c_str(), O_RDONLY, 0);
    if (file == nullptr) {
        if (c.Alive() && sftp_get_error(c.sftp) == SSH_FX_NO_SUCH_FILE) {
            return std::nullopt;
        }
        FailRequest(c, what);
    }
    std::string bytes;
    try {
        sftp_attributes attributes = sftp_fstat(file);
        if (attributes == nullptr) {
            FailRequest(c, what);
        }
        const bool regular = attributes->type == SSH_FILEXFER_TYPE_REGULAR;
        const bool known = (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0;
        const std::uint64_t size = attributes->size;
        sftp_attributes_free(attributes);
        if (!regular) {
            Fail(Kind::Final,
                 QStringLiteral("%1: %2").arg(what, Message(TransferMessages::kNotRegularFile)));
        }
        const QString tooLarge =
            Message(TransferMessages::kSftpFileTooLarge).arg(Text(shown)).arg(maxBytes);
        if (known && size > maxBytes) {
            Fail(Kind::Final, tooLarge);
        }
        // Read to the end whatever the size said: the file may have grown since.
        std::vector<char> buffer(kReadChunk);
        for (;;) {
            const ssize_t got = sftp_read(file, buffer.data(), buffer.size());
            if (got < 0) {
                FailRequest(c, what);
            }
            if (got == 0) {
                break;
            }
            c.activity++;
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
            if (bytes.size() > maxBytes) {
                Fail(Kind::Final, tooLarge);
            }
        }
    } catch (...) {
        sftp_close(file);
        throw;
    }
    sftp_close(file);
    if (!c.Alive()) {
        FailLost(c);
    }
    return bytes;
}

void RemoveFile(Connection& c, const std::string& name, const std::string& shown) {
    const std::string path = JoinPath(c.current, name);
    if (sftp_unlink(c.sftp, path.c_str()) != 0) {
        FailRequest(c, Message(TransferMessages::kSftpCannotRemove).arg(Text(shown)));
    }
}

bool HasBadName(const std::string& name) {
    return !IsInsideRemoteFolder(name);
}

}  // namespace Sumirel::Sftp
