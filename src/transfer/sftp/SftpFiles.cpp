#include "transfer/sftp/SftpFiles.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/FileIO.h"
#include "platform/qt/ShiftJisCodec.h"
#include "transfer/TransferFacts.h"
#include "transfer/TransferMessages.h"
#include "transfer/sftp/SftpWire.h"

namespace Sumirel::Sftp {

namespace {

using TransferMessages::Message;

// Bytes per SFTP write request (OpenSSH's server takes up to 256 KiB), and write requests
// awaiting their answers at most. Over a line, 2 MiB in flight, what OpenSSH's own client
// keeps and as much as OpenSSH's server opens its SSH channel's window to. Where the server
// answers within a few milliseconds, 1 MiB already moves hundreds of MB a second, and
// OpenSSH's server on the same machine took a file faster with 1 MiB queued than with 2.
constexpr std::int64_t kWriteChunk = 128 * 1024;
constexpr std::size_t kWritesInFlightNear = 8;
constexpr std::size_t kWritesInFlightFar = 16;
constexpr auto kNearAnswer = std::chrono::milliseconds(3);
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

// Renames the sent file over the final name where the server has no posix-rename. A plain
// rename refuses to replace a file: the live one is moved aside, the new one renamed in, and
// the old one removed only then (put back when the second rename fails), so the live name
// never stands empty for longer than one rename.
void RenameIntoPlace(Connection& c, const std::string& from, const std::string& to,
                     const std::string& aside, const std::string& name) {
    const QString what = Message(TransferMessages::kSftpCannotRename).arg(Text(name));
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

// Renames the sent file over the final name with posix-rename, which replaces it atomically,
// and asks for the size under the final name and for the temporary name in the same breath.
// A server answers requests in the order sent, so the answers tell of the state after the
// rename; true when they show the move made. False when they do not (or a server's order
// differs): the caller checks again, now that the rename has been answered.
bool PosixRenameIntoPlace(Connection& c, std::int64_t size, const std::string& from,
                          const std::string& to, const std::string& name) {
    Wire wire(c);
    const std::uint32_t renaming = wire.Send(Packet::Extended, PosixRenameFields(from, to));
    const std::uint32_t sizing = wire.Send(Packet::Stat, PathFields(to));
    const std::uint32_t looking = wire.Send(Packet::Lstat, PathFields(from));
    const Reply renamed = wire.Await(renaming);
    if (!IsOk(renamed)) {
        const QString what = Message(TransferMessages::kSftpCannotRename).arg(Text(name));
        const std::optional<ReplyStatus> status = StatusOf(renamed);
        if (status && !status->message.empty()) {
            Fail(Kind::Final,
                 QStringLiteral("%1: %2").arg(what, QString::fromUtf8(status->message)));
        }
        FailReply(c, what, renamed);
    }
    const std::optional<ReplyAttributes> placed = AttributesOf(wire.Await(sizing));
    const bool tempGone = !AttributesOf(wire.Await(looking)).has_value();
    return tempGone && placed && placed->size == static_cast<std::uint64_t>(size);
}

// The requests that end a staged file: its close, and its size asked for with it.
struct Closing {
    std::uint32_t close = 0;
    std::uint32_t size = 0;
};

// Sends the file's bytes to the open `handle` in write requests, many in flight, and the close
// and the size request as soon as the last write is out, so that a small file costs one round
// trip. Takes every write's answer (the first refusal fails); `handle` is emptied once the
// close is sent.
Closing SendBytesAndClose(Connection& c, Wire& wire, LocalSource& local,
                          const std::string& localPath, std::optional<std::string>& handle,
                          const std::string& temp, const QString& what,
                          std::size_t writesInFlight) {
    std::deque<std::pair<std::uint32_t, std::int64_t>> inFlight;  // id, bytes; oldest first
    std::vector<char> buffer(kWriteChunk);
    std::int64_t offset = 0;
    std::int64_t written = 0;
    std::optional<Closing> closing;
    while (true) {
        while (offset < local.Size() && inFlight.size() < writesInFlight) {
            const std::int64_t got =
                local.Read(buffer.data(), std::min(local.Size() - offset, kWriteChunk));
            if (got == 0) {
                Fail(Kind::Final, Text(FileError(FileError::Operation::Read, localPath,
                                                 TransferMessages::kSftpFileShrank)
                                           .what()));
            }
            const std::uint32_t id =
                wire.SendWithData(Packet::Write, WriteFields(*handle, offset),
                                  std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            inFlight.emplace_back(id, got);
            offset += got;
        }
        if (offset == local.Size() && !closing) {
            closing = Closing{wire.Send(Packet::Close, HandleFields(*handle)),
                              wire.Send(Packet::Stat, PathFields(temp))};
            handle.reset();
        }
        if (inFlight.empty()) {
            return *closing;
        }
        const Reply reply = wire.Await(inFlight.front().first);
        if (!IsOk(reply)) {
            FailReply(c, what, reply);
        }
        written += inFlight.front().second;
        inFlight.pop_front();
        c.sent = written;
    }
}

// After a failure while staging: closes the file if it is open and removes it, reading every
// answer still due. Best effort; a channel that fails meanwhile is given up.
void Discard(Connection& c, Wire& wire, const std::optional<std::string>& handle,
             const std::string& temp) noexcept {
    try {
        if (c.Alive()) {
            if (handle) {
                wire.Send(Packet::Close, HandleFields(*handle));
            }
            wire.Send(Packet::Remove, PathFields(temp));
        }
    } catch (...) {
        // Drain below gives the connection up.
    }
    wire.Drain();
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
    const QString what = Message(TransferMessages::kSftpCannotWrite).arg(Text(shown));
    {
        Wire wire(c);
        const auto asked = std::chrono::steady_clock::now();
        const Reply opened = wire.Await(wire.Send(Packet::Open, OpenForWritingFields(temp, 0644)));
        const bool near = std::chrono::steady_clock::now() - asked < kNearAnswer;
        std::optional<std::string> handle = HandleOf(opened);
        if (!handle) {
            FailReply(c, what, opened);
        }
        try {
            const Closing closing =
                SendBytesAndClose(c, wire, local, localPath, handle, temp, what,
                                  near ? kWritesInFlightNear : kWritesInFlightFar);
            const Reply closed = wire.Await(closing.close);
            if (!IsOk(closed)) {
                FailReply(c, what, closed);
            }
            const std::optional<ReplyAttributes> stored = AttributesOf(wire.Await(closing.size));
            if (stored && stored->size == static_cast<std::uint64_t>(local.Size())) {
                return;
            }
        } catch (...) {
            Discard(c, wire, handle, temp);
            throw;
        }
    }
    // The size differs or was not given, perhaps because the server answered before the close
    // took effect: asked once more, now that the close is done. Checked before the rename, so
    // that a short file never replaces a good one.
    try {
        CheckSize(c, temp, shown, local.Size());
    } catch (...) {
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
    if (c.posixRename) {
        if (PosixRenameIntoPlace(c, size, temp, final, shown)) {
            return;
        }
    } else {
        RenameIntoPlace(c, temp, final, JoinPath(c.current, AsideName(name)), shown);
    }
    CheckSize(c, final, shown, size);
    if (Exists(c, temp)) {
        Fail(Kind::Final, Message(TransferMessages::kRenameClaimed).arg(Text(shown)));
    }
}

Leftovers TidyFile(Connection& c, const std::string& name) {
    const std::string temp = JoinPath(c.current, TemporaryName(name));
    const std::string aside = JoinPath(c.current, AsideName(name));
    const std::string final = JoinPath(c.current, name);
    // The three names are looked up at once; usually neither leftover is there.
    bool tempThere = false;
    bool asideThere = false;
    bool finalThere = false;
    {
        Wire wire(c);
        const std::uint32_t forTemp = wire.Send(Packet::Lstat, PathFields(temp));
        const std::uint32_t forAside = wire.Send(Packet::Lstat, PathFields(aside));
        const std::uint32_t forFinal = wire.Send(Packet::Lstat, PathFields(final));
        tempThere = AttributesOf(wire.Await(forTemp)).has_value();
        asideThere = AttributesOf(wire.Await(forAside)).has_value();
        finalThere = AttributesOf(wire.Await(forFinal)).has_value();
    }
    Leftovers found;
    found.PartRemoved = tempThere && sftp_unlink(c.sftp, temp.c_str()) == 0;
    if (asideThere) {
        if (finalThere) {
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
        // The kind is known only from the permissions, which a server need not send.
        const bool regular = (attributes->flags & SSH_FILEXFER_ATTR_PERMISSIONS) == 0 ||
                             attributes->type == SSH_FILEXFER_TYPE_REGULAR;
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
