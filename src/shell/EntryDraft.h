#pragma once
// The entry form's draft: what was typed but not yet written, kept in the state folder
// (StateFolder) so that a window that is killed or crashes loses at most the last moments
// of typing. One draft per diary file, named after the diary's absolute path.

#include <optional>
#include <string>

namespace Sumirel {

// The entry form as typed, in UTF-8 (the contents with "\n" line breaks), so that every
// character comes back as it was typed, those that Shift-JIS lacks included.
struct DraftFields {
    std::string Date;
    std::string Weather;
    std::string Title;
    std::string Contents;
};

// The draft file of a diary file.
std::string DraftFileName(const std::string& diaryFileName);

// Replaces the diary's draft atomically, readable by its owner alone. Throws FileError.
void SaveDraft(const std::string& diaryFileName, const DraftFields& form);

// The diary's draft; nothing when there is none or it cannot be read back whole. A draft of
// an earlier version, kept in Shift-JIS, is read too. A draft
// whose folder or file belongs to another user or can be written by others is left alone:
// nothing, and `refusal` says why (a message naming the file); otherwise `refusal` is empty.
std::optional<DraftFields> LoadDraft(const std::string& diaryFileName, std::string& refusal);

// Removes the diary's draft, when there is one.
void RemoveDraft(const std::string& diaryFileName);

}  // namespace Sumirel
