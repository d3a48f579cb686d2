#include "shell/EntryDraft.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/PlatformMessages.h"
#include "platform/StableHash.h"
#include "platform/Utf8FromShiftJis.h"
#include "platform/XdgFolders.h"

namespace Sumirel {

namespace {

// A draft holds the four fields, each as its length in bytes, a line break, the bytes and a
// line break, after this first line; lengths keep any byte of the fields unambiguous. The
// fields are UTF-8; drafts of the first version hold the form's Shift-JIS bytes, with CR LF
// in the contents.
constexpr std::string_view kHeader = "sumirel-draft 2\n";
constexpr std::string_view kShiftJisHeader = "sumirel-draft 1\n";

// A field of a Shift-JIS draft as the form holds it.
std::string FromShiftJisDraft(const std::string& field) {
    std::string text = Utf8FromShiftJis(field);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

void AppendField(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += '\n';
    out += field;
    out += '\n';
}

bool ReadField(std::string_view& in, std::string& field) {
    const std::size_t newline = in.find('\n');
    if (newline == std::string_view::npos || newline == 0 || newline > 12) {
        return false;
    }
    std::size_t length = 0;
    for (char c : in.substr(0, newline)) {
        if (c < '0' || c > '9') {
            return false;
        }
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(newline + 1);
    if (in.size() < length + 1 || in[length] != '\n') {
        return false;
    }
    field.assign(in.substr(0, length));
    in.remove_prefix(length + 1);
    return true;
}

bool OnlyOwnerWrites(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & 0022) == 0;
}

}  // namespace

std::string DraftFileName(const std::string& diaryFileName) {
    std::error_code ec;
    std::filesystem::path diary = NativePath(diaryFileName);
    const std::filesystem::path absolute = std::filesystem::absolute(diary, ec);
    if (!ec) {
        diary = absolute.lexically_normal();
    }
    char name[32];
    std::snprintf(name, sizeof name, "draft-%016llx",
                  static_cast<unsigned long long>(StableHash(diary.native())));
    return StateFolder() + "/" + name;
}

void SaveDraft(const std::string& diaryFileName, const DraftFields& form) {
    std::string text(kHeader);
    for (const std::string* field : {&form.Date, &form.Weather, &form.Title, &form.Contents}) {
        AppendField(text, *field);
    }
    EnsurePrivateFolder(StateFolder());
    WriteFileAtomic(DraftFileName(diaryFileName), text, 0600);
}

std::optional<DraftFields> LoadDraft(const std::string& diaryFileName, std::string& refusal) {
    refusal.clear();
    const std::string fileName = DraftFileName(diaryFileName);
    const std::filesystem::path native = NativePath(fileName);
    struct stat info {};
    if (::lstat(native.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // What another user could have put there or changed is not typed into the form: a
    // planted draft would be written to the diary by the next Write.
    struct stat folder {};
    if (::lstat(native.parent_path().c_str(), &folder) != 0 || !OnlyOwnerWrites(folder) ||
        !S_ISDIR(folder.st_mode) || !OnlyOwnerWrites(info) || !S_ISREG(info.st_mode)) {
        refusal = std::string(PlatformMessages::kDraftNotPrivate) + fileName +
                  PlatformMessages::kDraftNotPrivateEnd;
        return std::nullopt;
    }
    std::string text;
    try {
        text = ReadWholeFile(fileName);
    } catch (const FileError&) {
        return std::nullopt;
    }
    std::string_view in = text;
    const bool shiftJis = in.starts_with(kShiftJisHeader);
    if (!shiftJis && !in.starts_with(kHeader)) {
        return std::nullopt;
    }
    in.remove_prefix(kHeader.size());
    DraftFields form;
    for (std::string* field : {&form.Date, &form.Weather, &form.Title, &form.Contents}) {
        if (!ReadField(in, *field)) {
            return std::nullopt;
        }
        if (shiftJis) {
            *field = FromShiftJisDraft(*field);
        }
    }
    return in.empty() ? std::optional<DraftFields>(form) : std::nullopt;
}

void RemoveDraft(const std::string& diaryFileName) {
    std::error_code ec;
    std::filesystem::remove(NativePath(DraftFileName(diaryFileName)), ec);
}

}  // namespace Sumirel
