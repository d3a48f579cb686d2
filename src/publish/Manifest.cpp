/*
 * Writes and reads the manifest's line-based text form and names the per-site local copy.
 * SerializeManifest validates and sorts the entries, escapes values and appends an end line
 * holding the SHA-256 of everything before it. ParseManifest splits the bytes into lines and
 * checks the header, completeness and checksum before reading any field. It then reads the five
 * owner lines in fixed order and the file lines, and compares the owner last. LocalManifestPath
 * derives a file name from a digest of the owner, and both reading and writing the local copy go
 * through it.
 */
#include "publish/Manifest.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "platform/FileIO.h"
#include "platform/Sha256.h"
#include "platform/XdgFolders.h"

namespace Sumirel {

namespace {

constexpr std::string_view kMagic = "sumirel-manifest";
constexpr int kVersion = 1;

// Used so that protocol and host compare and hash without regard to case; the unsigned char cast
// keeps negative chars out of tolower.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// '%' must be escaped so that a literal one cannot start an escape; control bytes include CR and
// LF, which would otherwise split a line.
bool NeedsEscape(unsigned char c) {
    return c == '%' || c < 0x20 || c == 0x7f;
}

// Example: a tab (0x09) becomes "%09" and '%' becomes "%25"; bytes 0x80 and above pass through
// unchanged.
std::string Escape(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// Accepts both cases, although Escape writes only upper-case digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Nothing for a bad escape or a byte that should have been escaped.
std::optional<std::string> Unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte != '%') {
            if (NeedsEscape(byte)) {
                return std::nullopt;
            }
            out += value[i];
            continue;
        }
        // A '%' needs two more characters: in "a%4" the '%' is at 1, and 1 + 2 is not below the
        // size 3, so the value is rejected.
        if (i + 2 >= value.size()) {
            return std::nullopt;
        }
        const int high = HexValue(value[i + 1]);
        const int low = HexValue(value[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Example: "%0A" gives 0 * 16 + 10, a LF byte.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A whole number of up to 18 digits, without sign or leading zeros.
std::optional<std::int64_t> Number(std::string_view text) {
    // Eighteen digits stay below 10^18, inside int64_t, so the loop cannot overflow; "0" is
    // allowed but "007" is not.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Checked before anything is written, so a bad entry throws instead of producing text that
// ParseManifest would refuse.
void CheckEntry(const ManifestEntry& entry) {
    if (!IsManifestName(entry.Name) || entry.Size < 0 || !IsSha256Hex(entry.Sha256)) {
        throw std::invalid_argument("manifest entry cannot be written: " + entry.Name);
    }
}

// The lines of the text, each without its LF; the last element is what follows the last LF.
std::vector<std::string_view> Lines(std::string_view bytes) {
    // Example: "a\nb\n" gives "a", "b" and ""; the result is never empty, so lines[0] always
    // exists.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(bytes.substr(start));
            return lines;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
}

// "keyword value": the value, or nothing when the line has another keyword.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view keyword) {
    // The keyword must be followed by a blank: "end" alone or "endx" gives nothing, while "end "
    // gives an empty value.
    if (line.size() <= keyword.size() || line.substr(0, keyword.size()) != keyword ||
        line[keyword.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(keyword.size() + 1);
}

// Converts the 0-based index into the 1-based Line that is reported.
ParsedManifest Fault(ManifestFault fault, std::size_t lineIndex) {
    ParsedManifest parsed;
    parsed.Fault = fault;
    parsed.Line = static_cast<int>(lineIndex) + 1;
    return parsed;
}

}  // namespace

bool SameOwner(const ManifestOwner& a, const ManifestOwner& b) {
    // Port, user and folder must match exactly, so "Public_html" and "public_html" are different
    // sites.
    return Lower(a.Protocol) == Lower(b.Protocol) && Lower(a.Host) == Lower(b.Host) &&
           a.Port == b.Port && a.User == b.User && a.Folder == b.Folder;
}

bool IsManifestName(std::string_view name) {
    // The explicit length 3 makes the embedded NUL part of the set instead of ending the literal.
    if (name.empty() || name.find_first_of(std::string_view("\0\r\n", 3)) != name.npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        // When no slash remains, slash is npos and substr takes the rest, so "a//b", "/a" and "a/"
        // all yield an empty part.
        const std::string_view part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::string SerializeManifest(const Manifest& manifest) {
    std::vector<const ManifestEntry*> files;
    for (const ManifestEntry& entry : manifest.Files) {
        CheckEntry(entry);
        files.push_back(&entry);
    }
    // Sorting by byte order puts duplicate names next to each other for adjacent_find.
    std::sort(files.begin(), files.end(),
              [](const ManifestEntry* a, const ManifestEntry* b) { return a->Name < b->Name; });
    if (std::adjacent_find(files.begin(), files.end(), [](const auto* a, const auto* b) {
            return a->Name == b->Name;
        }) != files.end()) {
        throw std::invalid_argument("manifest names a file twice");
    }
    const ManifestOwner& owner = manifest.Owner;
    if (owner.Port < 0 || owner.Port > 65535) {
        throw std::invalid_argument("manifest owner's port out of range");
    }
    // The checksum covers every byte before the end line, including each preceding LF, which is
    // exactly what ParseManifest hashes.
    std::string text = std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
    text += "protocol " + Escape(owner.Protocol) + "\n";
    text += "host " + Escape(owner.Host) + "\n";
    text += "port " + std::to_string(owner.Port) + "\n";
    text += "user " + Escape(owner.User) + "\n";
    text += "folder " + Escape(owner.Folder) + "\n";
    for (const ManifestEntry* entry : files) {
        text += "file " + std::to_string(entry->Size) + " " + entry->Sha256 + " " +
                Escape(entry->Name) + "\n";
    }
    text += "end " + Sha256Hex(text) + "\n";
    return text;
}

ParsedManifest ParseManifest(std::string_view bytes, const ManifestOwner& expected) {
    const std::vector<std::string_view> lines = Lines(bytes);
    // The header's first word tells a manifest from anything else.
    const std::optional<std::string_view> version = ValueOf(lines[0], kMagic);
    if (!version) {
        return Fault(ManifestFault::Damaged, 0);
    }
    // Any other version that is a valid Number is NewerFormat; something like "x" or "01" is
    // Damaged.
    if (*version != std::to_string(kVersion)) {
        return Number(*version) ? Fault(ManifestFault::NewerFormat, 0)
                                : Fault(ManifestFault::Damaged, 0);
    }
    // Complete only with the end line last and a line break after it.
    if (lines.size() < 3 || !lines.back().empty()) {
        // A text not ending in LF has a non-empty last element, and the fault is placed on that
        // last line.
        return Fault(ManifestFault::Damaged, lines.size() - 1);
    }
    // Example: "h\nx\nend c\n" gives four elements, and the end line is index 2.
    const std::size_t endIndex = lines.size() - 2;
    const std::optional<std::string_view> checksum = ValueOf(lines[endIndex], "end");
    if (!checksum) {
        return Fault(ManifestFault::Damaged, endIndex);
    }
    // The lines are views into bytes, so the end line's offset equals the number of bytes the
    // checksum covers.
    const std::size_t checkedBytes =
        static_cast<std::size_t>(lines[endIndex].data() - bytes.data());
    // Checked before any field is read; a malformed or mismatched checksum is Inconsistent, not
    // Damaged.
    if (!IsSha256Hex(*checksum) || Sha256Hex(bytes.substr(0, checkedBytes)) != *checksum) {
        return Fault(ManifestFault::Inconsistent, endIndex);
    }

    Manifest manifest;
    ManifestOwner& owner = manifest.Owner;
    // The null pair marks the port's place, so one loop reads the five owner lines in their fixed
    // order.
    const std::pair<const char*, std::string*> textFields[] = {{"protocol", &owner.Protocol},
                                                               {"host", &owner.Host},
                                                               {nullptr, nullptr},
                                                               {"user", &owner.User},
                                                               {"folder", &owner.Folder}};
    std::size_t index = 1;
    for (const auto& [keyword, field] : textFields) {
        // All owner lines must come before the end line.
        if (index >= endIndex) {
            return Fault(ManifestFault::Damaged, index);
        }
        const std::string_view line = lines[index];
        if (keyword == nullptr) {
            const std::optional<std::string_view> port = ValueOf(line, "port");
            const std::optional<std::int64_t> number = port ? Number(*port) : std::nullopt;
            // Number has already refused signs and leading zeros; this applies the same port bound
            // as SerializeManifest.
            if (!number || *number > 65535) {
                return Fault(ManifestFault::Damaged, index);
            }
            owner.Port = static_cast<std::int32_t>(*number);
        } else {
            const std::optional<std::string_view> value = ValueOf(line, keyword);
            std::optional<std::string> text = value ? Unescape(*value) : std::nullopt;
            if (!text) {
                return Fault(ManifestFault::Damaged, index);
            }
            *field = std::move(*text);
        }
        ++index;
    }

    std::set<std::string> names;
    for (; index < endIndex; ++index) {
        const std::optional<std::string_view> value = ValueOf(lines[index], "file");
        if (!value) {
            return Fault(ManifestFault::Damaged, index);
        }
        const std::size_t sizeEnd = value->find(' ');
        // The size ends at the first blank and the hash at the second; everything after them is
        // the name, blanks included.
        const std::size_t hashEnd =
            sizeEnd == std::string_view::npos ? sizeEnd : value->find(' ', sizeEnd + 1);
        if (hashEnd == std::string_view::npos) {
            return Fault(ManifestFault::Damaged, index);
        }
        ManifestEntry entry;
        const std::optional<std::int64_t> size = Number(value->substr(0, sizeEnd));
        entry.Sha256 = std::string(value->substr(sizeEnd + 1, hashEnd - sizeEnd - 1));
        std::optional<std::string> name = Unescape(value->substr(hashEnd + 1));
        // A line of the right shape with a bad size, hash or name, or a name seen before, is
        // Inconsistent rather than Damaged.
        if (!size || !IsSha256Hex(entry.Sha256) || !name || !IsManifestName(*name) ||
            !names.insert(*name).second) {
            return Fault(ManifestFault::Inconsistent, index);
        }
        entry.Size = *size;
        entry.Name = std::move(*name);
        manifest.Files.push_back(std::move(entry));
    }
    // The owner is compared only after the whole text proved sound, so Foreign means a good
    // manifest of another site; Line stays 0 and no Value is set.
    if (!SameOwner(owner, expected)) {
        ParsedManifest foreign;
        foreign.Fault = ManifestFault::Foreign;
        return foreign;
    }
    ParsedManifest parsed;
    parsed.Value = std::move(manifest);
    return parsed;
}

std::string LocalManifestPath(const ManifestOwner& owner) {
    std::string key;
    // Each part ends in a NUL, so ("ab","c") and ("a","bc") give different keys; protocol and host
    // are lower-cased as in SameOwner.
    for (const std::string& part : {Lower(owner.Protocol), Lower(owner.Host),
                                    std::to_string(owner.Port), owner.User, owner.Folder}) {
        key += part;
        key += '\0';
    }
    // Only the first 32 hex digits of the digest name the file.
    return StateFolder() + "/manifest-" + Sha256Hex(key).substr(0, 32);
}

std::optional<std::string> ReadLocalManifest(const ManifestOwner& owner) {
    return ReadFileIfPresent(LocalManifestPath(owner));
}

void WriteLocalManifest(const Manifest& manifest) {
    // Serialized first, so an invalid manifest throws std::invalid_argument before the folder is
    // made or any file is touched.
    const std::string bytes = SerializeManifest(manifest);
    EnsurePrivateFolder(StateFolder());
    WriteFileAtomic(LocalManifestPath(manifest.Owner), bytes, 0600, FileModeRule::OwnerOnly);
}

}  // namespace Sumirel
