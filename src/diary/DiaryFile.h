#pragma once
// The diary file: tagged blocks, newest first.
//
//   <Start>
//   <Date>...</Date>
//   <Wheather>...</Wheather>
//   <Title>...</Title>
//   <Contents>
//   ...lines...
//   </Contents>
//   <End>
//   (two empty lines)

#include <cstddef>
#include <string>
#include <string_view>

#include "diary/Reporter.h"

namespace Sumirel {

struct SDiary {
    std::string Date;
    std::string Wheather;
    std::string Title;
    std::string Contents;
};

// A field as the diary stores it: the "<" of every diary tag in it ("<End>", "</Title>"…,
// found as the parser finds them) written "&lt;", so the typed tag cannot end or open a
// block or field, and the page shows it as text. A field without such a tag is unchanged.
std::string EscapeDiaryTags(std::string field);
// The entry with every field in its stored form.
SDiary StoredForm(const SDiary& entry);

// How many lines of text stand before the diary's first "<Start>" (the whole text when it
// has none), which WriteEntry would drop; 0 when they are blank lines only.
std::size_t LinesBeforeFirstEntry(std::string_view diaryText, Reporter& reporter);

// The block text WriteEntry puts on top of the diary, ending with "<End>" and two CR LF;
// the fields in their stored form.
std::string FormatEntryBlock(const SDiary& entry);

// Puts the entry at the top of the diary file, dropping any text before the first "<Start>"
// (the caller asks first: LinesBeforeFirstEntry). The file must exist. Throws FileError; the
// file is left whole when anything fails.
void WriteEntry(const std::string& diaryFileName, const SDiary& entry, Reporter& reporter);
// The same for a caller that holds the diary file's text, read under the writer lock with its
// line breaks normalised; returns the text the file now holds, so the pages can be built
// without reading the file again.
std::string WriteEntry(const std::string& diaryFileName, std::string_view diaryText,
                       const SDiary& entry, Reporter& reporter);

// Splits one block into its fields. A field whose opening tag is missing, or whose closing
// tag is missing or stands before it, is empty. Contents lose one leading CR LF. Never fails.
SDiary ParseEntry(std::string_view block, Reporter& reporter);

}  // namespace Sumirel
