#pragma once
// The manifest of a publish: what Sumirel sent to one folder of one server, file by file (the
// remote name, the size and the SHA-256 of the bytes sent). The next upload compares the
// local files with it to send only what changed. Plain C++.
//
// The text form, lines ending in LF, every value after its keyword and one blank:
//
//   sumirel-manifest 1
//   protocol SFTP
//   host www.example.jp
//   port 22
//   user taro
//   folder public_html
//   file 5120 9f86d08...(64 hex digits) archive/202405.html
//   end 3a7bd3e...(64 hex digits)
//
// The first line names the format and its version; protocol, host, port, user and folder say
// which site the manifest describes; one "file" line per file, sorted by name, the name last
// (so it may hold blanks); "end" holds the SHA-256 of every byte before its line, so a
// damaged or truncated manifest is told from a sound one. In values, '%', control characters
// and DEL are written as %XX. Names are relative ('/' between folders), never "." or "..".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sumirel {

// The manifest's name in the remote folder.
inline constexpr char kManifestName[] = ".sumirel-manifest";

// The site a manifest belongs to. Protocol as the settings name it ("FTP", "FTPES", "SFTP"),
// Port the one connected to (the protocol's default filled in).
struct ManifestOwner {
    std::string Protocol;
    std::string Host;
    std::int32_t Port = 0;
    std::string User;
    std::string Folder;
};

// The same site: host names and protocols compared without regard to case, the rest exactly.
bool SameOwner(const ManifestOwner& a, const ManifestOwner& b);

struct ManifestEntry {
    std::string Name;  // relative remote name, e.g. "archive/202405.html"
    std::int64_t Size = 0;
    std::string Sha256;  // 64 lower-case hex digits
};

struct Manifest {
    ManifestOwner Owner;
    std::vector<ManifestEntry> Files;
};

// A remote name a manifest may hold: relative, not empty, no empty, "." or ".." part, no
// line break or NUL.
bool IsManifestName(std::string_view name);

// The text form, files sorted by name. Throws std::invalid_argument for an entry that
// cannot be written (a bad name, hash or size, or a name twice): a program error.
std::string SerializeManifest(const Manifest& manifest);

// Why a manifest was not taken.
enum class ManifestFault {
    None,
    Damaged,       // not a manifest, truncated, or a line in no known form
    NewerFormat,   // a format version this program does not know
    Foreign,       // sound, but of another server, user or folder
    Inconsistent,  // disagrees with itself: a wrong checksum, a name twice, a bad hash or size
};

struct ParsedManifest {
    std::optional<Manifest> Value;  // set when Fault is None
    ManifestFault Fault = ManifestFault::None;
    int Line = 0;  // the line (from 1) where the fault was found; 0 when none applies
};

// Reads the text form and checks that it belongs to `expected`.
ParsedManifest ParseManifest(std::string_view bytes, const ManifestOwner& expected);

// The local copy in the state folder: "manifest-" and a hash of the owner's protocol, host,
// port, user and folder, so each site has its own.
std::string LocalManifestPath(const ManifestOwner& owner);

// The local copy's bytes, or nothing when there is none. Throws FileError for a copy that
// exists but cannot be read.
std::optional<std::string> ReadLocalManifest(const ManifestOwner& owner);

// Replaces the local copy in one step, readable by its owner only (creating the private state
// folder when needed). Throws FileError.
void WriteLocalManifest(const Manifest& manifest);

}  // namespace Sumirel
