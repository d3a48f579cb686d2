#pragma once
// The diary's past entries, one by one: listed with the anchors the site's pages give them,
// corrected or removed in place. A change replaces only the bytes of that entry's block, so
// the rest of the diary (other entries, notes between blocks, its line breaks) stays as it
// was, and the entry keeps its place among the others.

#include <optional>
#include <string>
#include <vector>

#include "diary/DiaryFile.h"
#include "diary/Reporter.h"
#include "settings/Settings.h"

namespace Sumirel {

struct PastEntry {
    std::string Anchor;  // as the site's pages show it ("d20240501", "d20240501-2", "x...")
    SDiary Entry;        // the fields as stored; the contents without their final line break
    std::string Block;   // the block as the diary file holds it, "<Start>" through "<End>"
};

// Every entry of the diary text, newest first (as the diary holds them). Throws FormatError
// for a damaged diary.
std::vector<PastEntry> ListPastEntries(const std::string& diaryText,
                                       const DateSeparator& separators, Reporter& reporter);

// What happened to a change of one entry.
enum class EntryChangeOutcome {
    Changed,
    NotFound,  // no entry has the anchor
    Moved,     // the entry's block is not the one expected
};

struct EntryChange {
    std::string Anchor;
    // The block the caller saw when it opened the entry; when set, a block that differs
    // (another writer changed or removed entries meanwhile) is left alone.
    std::optional<std::string> ExpectedBlock;
    // The entry's new fields; nothing removes the entry.
    std::optional<SDiary> Replacement;
};

// Applies the change to the diary text. An edit replaces the block from its "<Start>" through
// its "<End>" with the new one; a removal also takes the blank lines that follow the block,
// as a Write put them there. Throws FormatError for a damaged diary, or for an entry that no
// single range of the text holds (a "<Start>" made of text on both sides of another entry).
EntryChangeOutcome ApplyEntryChange(std::string& diaryText, const DateSeparator& separators,
                                    const EntryChange& change, Reporter& reporter);

}  // namespace Sumirel
