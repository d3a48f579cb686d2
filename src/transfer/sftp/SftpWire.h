#pragma once
// SFTP requests written and read here, straight on libssh's SFTP channel, many in flight at
// once. libssh 0.10 sends one request and waits for its answer, which costs a round trip per
// request: a file's writes, or a rename and the checks after it, go here instead, and their
// answers are read as they come.
//
// This relies on libssh's SFTP session being idle between its own calls: it reads from the
// channel only while one of its calls waits for that call's answer, and then exactly one
// packet. So every request sent here has its answer read here before libssh is called again
// (the destructor reads what is still due), and a channel whose answers no longer match the
// requests is given up as a lost connection. Request ids come from libssh's counter, so the
// two never use the same id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "transfer/sftp/SshSession.h"

namespace Sumirel::Sftp {

// Packet types of SFTP version 3.
enum class Packet : std::uint8_t {
    Open = 3,
    Close = 4,
    Write = 6,
    Lstat = 7,
    Remove = 13,
    Stat = 17,
    Status = 101,
    Handle = 102,
    Attrs = 105,
    Extended = 200,
};

// One answer: its type and what follows the request id.
struct Reply {
    Packet type{};
    std::string body;
};

class Wire {
public:
    explicit Wire(Connection& c) : c_(c) {}
    ~Wire();
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // Sends a request (`fields` are what follows its id) and returns its id. Throws Failure.
    std::uint32_t Send(Packet type, std::string_view fields);
    // Sends a request whose fields end in a string of `data`, without copying it twice.
    std::uint32_t SendWithData(Packet type, std::string_view fields, std::string_view data);
    // The answer to request `id`; answers to others that come first are kept. Throws Failure.
    Reply Await(std::uint32_t id);
    // The next answer to any request, and the id it answers. Throws Failure.
    std::pair<std::uint32_t, Reply> Next();
    // Reads every answer still due, dropping them; false (and the connection interrupted)
    // when the channel fails first.
    bool Drain() noexcept;

private:
    // Gives the channel up (the connection is interrupted) and fails as a lost connection.
    [[noreturn]] void Broken(const char* why);
    std::uint32_t Transmit(Packet type, std::string_view fields, std::string_view data,
                           bool withData);
    void ReadExactly(char* into, std::size_t count);

    Connection& c_;
    std::unordered_set<std::uint32_t> waiting_;
    std::unordered_map<std::uint32_t, Reply> kept_;
    bool broken_ = false;
};

// The fields of a request.
std::string OpenForWritingFields(std::string_view path, std::uint32_t permissions);
std::string HandleFields(std::string_view handle);                       // CLOSE
std::string WriteFields(std::string_view handle, std::uint64_t offset);  // then the data
std::string PathFields(std::string_view path);                           // STAT, LSTAT, REMOVE
std::string PosixRenameFields(std::string_view from, std::string_view to);

// A STATUS answer: its code (SSH_FX_...) and the server's message.
struct ReplyStatus {
    std::uint32_t code = 0;
    std::string message;
};
// Nothing when the answer is no STATUS or cannot be read.
std::optional<ReplyStatus> StatusOf(const Reply& reply);
bool IsOk(const Reply& reply);
// The handle of a HANDLE answer; nothing when it is none.
std::optional<std::string> HandleOf(const Reply& reply);

// What an ATTRS answer tells of a file.
struct ReplyAttributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions;
};
std::optional<ReplyAttributes> AttributesOf(const Reply& reply);

// A failed answer as a Failure: Final with the server's reason for a STATUS, a lost
// connection for anything else.
[[noreturn]] void FailReply(const Connection& c, const QString& what, const Reply& reply);

}  // namespace Sumirel::Sftp
