/*
 * Speaks SFTP version 3 directly on the libssh channel so that several requests can be outstanding
 * at once. Transmit stamps each request with the next id from the session counter and records it
 * as waiting. Next reads one answer and strikes its id off. Await returns the answer for one id
 * and parks answers for other ids until they are asked for. Any framing or transport problem goes
 * through Broken, which marks the wire unusable because the channel may stand mid-packet. The free
 * functions build request fields and pick apart STATUS, HANDLE and ATTRS answers.
 */
#include "transfer/sftp/SftpWire.h"

#include <libssh/libssh.h>

#include "transfer/TransferMessages.h"

namespace Sumirel::Sftp {

namespace {

using TransferMessages::Message;

// Bounds an answer: a STATUS with its message, a HANDLE, or ATTRS with extended fields.
constexpr std::uint32_t kMaxReply = 256 * 1024;
// SSH_FILEXFER_ATTR_* and SSH_FXF_* of version 3.
constexpr std::uint32_t kAttrSize = 0x1;
constexpr std::uint32_t kAttrUidGid = 0x2;
constexpr std::uint32_t kAttrPermissions = 0x4;
constexpr std::uint32_t kAttrTimes = 0x8;
constexpr std::uint32_t kOpenWrite = 0x02;
constexpr std::uint32_t kOpenCreate = 0x08;
constexpr std::uint32_t kOpenTruncate = 0x10;

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

void PutU64(std::string& out, std::uint64_t value) {
    PutU32(out, static_cast<std::uint32_t>(value >> 32));
    PutU32(out, static_cast<std::uint32_t>(value & 0xffffffffU));
}

void PutString(std::string& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Reads the fields of an answer in order; any read past the end makes it unreadable.
class Fields {
public:
    explicit Fields(std::string_view bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    std::uint32_t U32() {
        if (!Have(4)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[at_++]);
        }
        return value;
    }

    std::uint64_t U64() {
        const std::uint64_t high = U32();
        return (high << 32) | U32();
    }

    std::string String() {
        const std::uint32_t length = U32();
        if (!Have(length)) {
            return {};
        }
        std::string text(bytes_.substr(at_, length));
        at_ += length;
        return text;
    }

private:
    bool Have(std::size_t count) {
        if (!ok_ || bytes_.size() - at_ < count) {
            ok_ = false;
            return false;
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

// Reading the outstanding answers here leaves the channel at a packet boundary, so a later request
// does not read this wire's answers as its own.
Wire::~Wire() {
    if (!waiting_.empty()) {
        Drain();
    }
}

void Wire::Broken(const char* why) {
    QString message = Message(TransferMessages::kConnectionLost).arg(kSftp);
    // When the connection is already down, SSH's own reason replaces `why`.
    const QString reason = c_.Alive() ? QString::fromUtf8(why) : c_.SshReason();
    // The channel may stand in the middle of a packet: nothing more can be read from it.
    broken_ = true;
    c_.Interrupt();
    if (!reason.isEmpty()) {
        message += QStringLiteral(" (%1)").arg(reason);
    }
    Fail(Kind::Transient, message);
}

std::uint32_t Wire::Send(Packet type, std::string_view fields) {
    return Transmit(type, fields, {}, false);
}

std::uint32_t Wire::SendWithData(Packet type, std::string_view fields, std::string_view data) {
    return Transmit(type, fields, data, true);
}

std::uint32_t Wire::Transmit(Packet type, std::string_view fields, std::string_view data,
                             bool withData) {
    // Shares libssh's counter, so these ids do not collide with requests libssh sends itself.
    const std::uint32_t id = ++c_.sftp->id_counter;
    std::string packet;
    // 13 is the length prefix, type, id and the data's own length field.
    packet.reserve(13 + fields.size() + data.size());
    // The prefix excludes itself. For example, 10 bytes of fields plus 100 bytes of data give
    // 1+4+10+(4+100) = 119, and the packet is 123 bytes.
    const std::size_t length = 1 + 4 + fields.size() + (withData ? 4 + data.size() : 0);
    PutU32(packet, static_cast<std::uint32_t>(length));
    packet.push_back(static_cast<char>(type));
    PutU32(packet, id);
    packet.append(fields);
    if (withData) {
        PutString(packet, data);
    }
    if (ssh_channel_write(c_.sftp->channel, packet.data(),
                          static_cast<std::uint32_t>(packet.size())) !=
        static_cast<int>(packet.size())) {
        Broken("the request could not be sent");
    }
    c_.activity++;
    waiting_.insert(id);
    return id;
}

void Wire::ReadExactly(char* into, std::size_t count) {
    std::size_t have = 0;
    while (have < count) {
        const int got = ssh_channel_read(c_.sftp->channel, into + have,
                                         static_cast<std::uint32_t>(count - have), 0);
        if (got < 0 || (got == 0 && (ssh_channel_is_eof(c_.sftp->channel) != 0 ||
                                     ssh_channel_is_open(c_.sftp->channel) == 0))) {
            Broken("the connection ended before the answer");
        }
        have += static_cast<std::size_t>(got);
    }
    c_.activity++;
}

std::pair<std::uint32_t, Reply> Wire::Next() {
    if (!kept_.empty()) {
        auto first = kept_.begin();
        std::pair<std::uint32_t, Reply> next{first->first, std::move(first->second)};
        kept_.erase(first);
        return next;
    }
    // With nothing outstanding, a blocking read could only wait.
    if (waiting_.empty()) {
        Broken("no answer is due");
    }
    char header[4];
    ReadExactly(header, sizeof header);
    const std::uint32_t length = Fields(std::string_view(header, 4)).U32();
    // Five bytes is the least an answer carries: type and id.
    if (length < 5 || length > kMaxReply) {
        Broken("the server answered something else");
    }
    std::string packet(length, '\0');
    ReadExactly(packet.data(), length);
    Reply reply;
    reply.type = static_cast<Packet>(static_cast<unsigned char>(packet[0]));
    const std::uint32_t id = Fields(std::string_view(packet).substr(1, 4)).U32();
    // An id that is not outstanding, whether unknown or already answered, means the stream is out
    // of step.
    if (waiting_.erase(id) == 0) {
        Broken("the server answered something else");
    }
    reply.body = packet.substr(5);
    return {id, std::move(reply)};
}

// Answers that arrive for other ids are kept, so their own Await or Next can still collect them.
Reply Wire::Await(std::uint32_t id) {
    if (const auto found = kept_.find(id); found != kept_.end()) {
        Reply reply = std::move(found->second);
        kept_.erase(found);
        return reply;
    }
    while (true) {
        // Checked on every round because Next strikes ids off: an id never sent, or already
        // answered and taken, cannot arrive.
        if (waiting_.count(id) == 0) {
            Broken("no answer is due");
        }
        auto [answered, reply] = Next();
        if (answered == id) {
            return reply;
        }
        kept_.emplace(answered, std::move(reply));
    }
}

// Returns true only when every outstanding answer was read and discarded. On a broken wire nothing
// is read, because the position in the stream is unknown.
bool Wire::Drain() noexcept {
    if (broken_) {
        waiting_.clear();
        kept_.clear();
        return false;
    }
    try {
        while (!waiting_.empty()) {
            Next();
        }
        kept_.clear();
        return true;
    } catch (...) {
        waiting_.clear();
        kept_.clear();
        c_.Interrupt();
        return false;
    }
}

// Open flags are write, create and truncate. The attributes carry only permissions, such as 0644.
std::string OpenForWritingFields(std::string_view path, std::uint32_t permissions) {
    std::string fields;
    PutString(fields, path);
    PutU32(fields, kOpenWrite | kOpenCreate | kOpenTruncate);
    PutU32(fields, kAttrPermissions);
    PutU32(fields, permissions);
    return fields;
}

std::string HandleFields(std::string_view handle) {
    std::string fields;
    PutString(fields, handle);
    return fields;
}

// The data follows as a string that SendWithData appends.
std::string WriteFields(std::string_view handle, std::uint64_t offset) {
    std::string fields;
    PutString(fields, handle);
    PutU64(fields, offset);
    return fields;
}

std::string PathFields(std::string_view path) {
    std::string fields;
    PutString(fields, path);
    return fields;
}

// The fields of an EXTENDED request: the extension name, then the old path and the new path.
std::string PosixRenameFields(std::string_view from, std::string_view to) {
    std::string fields;
    PutString(fields, "posix-rename@openssh.com");
    PutString(fields, from);
    PutString(fields, to);
    return fields;
}

std::optional<ReplyStatus> StatusOf(const Reply& reply) {
    if (reply.type != Packet::Status) {
        return std::nullopt;
    }
    Fields fields(reply.body);
    ReplyStatus status;
    status.code = fields.U32();
    if (!fields.Ok()) {
        return std::nullopt;
    }
    // Version 3 servers may leave out the message.
    if (!fields.AtEnd()) {
        std::string message = fields.String();
        // A message cut short is dropped and the code is kept.
        if (fields.Ok()) {
            status.message = std::move(message);
        }
    }
    return status;
}

bool IsOk(const Reply& reply) {
    const std::optional<ReplyStatus> status = StatusOf(reply);
    return status && status->code == SSH_FX_OK;
}

std::optional<std::string> HandleOf(const Reply& reply) {
    if (reply.type != Packet::Handle) {
        return std::nullopt;
    }
    Fields fields(reply.body);
    std::string handle = fields.String();
    if (!fields.Ok()) {
        return std::nullopt;
    }
    return handle;
}

// Fields come in flag order. UID and GID are two u32 values, and so are access and modify times,
// so each pair is skipped as one U64.
std::optional<ReplyAttributes> AttributesOf(const Reply& reply) {
    if (reply.type != Packet::Attrs) {
        return std::nullopt;
    }
    Fields fields(reply.body);
    ReplyAttributes attributes;
    const std::uint32_t flags = fields.U32();
    if ((flags & kAttrSize) != 0) {
        attributes.size = fields.U64();
    }
    if ((flags & kAttrUidGid) != 0) {
        fields.U64();
    }
    if ((flags & kAttrPermissions) != 0) {
        attributes.permissions = fields.U32();
    }
    if ((flags & kAttrTimes) != 0) {
        fields.U64();
    }
    // Extended attributes may follow; nothing here needs them.
    if (!fields.Ok()) {
        return std::nullopt;
    }
    return attributes;
}

void FailReply(const Connection& c, const QString& what, const Reply& reply) {
    const std::optional<ReplyStatus> status = StatusOf(reply);
    // An answer that is not a readable STATUS is reported as a lost connection, not as a refusal.
    if (!status) {
        Fail(Kind::Transient, Message(TransferMessages::kConnectionLost).arg(kSftp) +
                                  QStringLiteral(" (the server answered something else)"));
    }
    FailStatus(c, what, static_cast<int>(status->code), QString::fromUtf8(status->message));
}

}  // namespace Sumirel::Sftp
