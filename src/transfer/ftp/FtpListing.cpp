/*
 * Turns the raw bytes of a folder listing into RemoteEntry values. ParseMlsd and ParseList split
 * the text at each LF and hand every line to ParseMlsdLine or ParseListLine, keeping only the
 * lines that yield an entry. A LIST line is first cut into blank-separated words that remember
 * their offsets. It is then recognised as the Unix form by its mode word, or as the DOS form by a
 * leading date and time. The name is cut from the original line at a word's offset, so blanks
 * inside a name survive. Calls share no state.
 */
#include "FtpListing.h"

#include <array>
#include <cctype>

namespace Sumirel::Ftp {

namespace {

// Casting to unsigned char first keeps std::tolower defined for bytes above 127, which a signed
// char would pass as negative values.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// ASCII comparison that ignores case; the lengths must match, so "jan" and "janu" differ.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Empty text counts as no number, so an empty size or an empty part of a time is rejected.
bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A size of up to 18 digits, so it always fits.
std::optional<std::int64_t> Number(std::string_view text) {
    // 18 digits stay below the int64 maximum, so the loop cannot overflow. A longer size gives
    // nothing: a LIST line with such a size is dropped, and an MLSD entry is kept without a size.
    if (!AllDigits(text) || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsDotName(std::string_view name) {
    return name == "." || name == "..";
}

// Strips any run of CR and LF at the end, so CR LF, a bare LF and stray CRs all vanish.
std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A word of a line and where it starts.
struct Word {
    std::string_view text;
    std::size_t start = 0;
};

// Splits only at spaces and tabs, and runs of blanks give no empty words. Each Word keeps its
// offset so callers can take a name, with its inner blanks, from the original line.
std::vector<Word> Words(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back({line.substr(start, i - start), start});
        }
    }
    return words;
}

// "drwxr-xr-x", with an access-list mark ('+', '.', '@') after it on some systems.
bool IsUnixMode(std::string_view word) {
    if (word.size() < 10 || word.size() > 11) {
        return false;
    }
    // Device letters b, c, p and s are accepted here so that ParseUnixLine can reject such lines
    // by their type.
    if (std::string_view("-dlbcps").find(word[0]) == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 1; i < 10; ++i) {
        if (std::string_view("rwxsStTl-").find(word[i]) == std::string_view::npos) {
            return false;
        }
    }
    return word.size() == 10 || std::string_view("+.@").find(word[10]) != std::string_view::npos;
}

bool IsMonth(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (const std::string_view month : kMonths) {
        if (SameText(word, month)) {
            return true;
        }
    }
    return false;
}

// "12:34" (this year) or "2023" (older files).
bool IsTimeOrYear(std::string_view word) {
    if (word.size() == 4) {
        return AllDigits(word);
    }
    const std::size_t colon = word.find(':');
    return colon != std::string_view::npos && colon >= 1 && colon <= 2 &&
           AllDigits(word.substr(0, colon)) && word.size() - colon == 3 &&
           AllDigits(word.substr(colon + 1));
}

// Expects at least four words, the first one a Unix mode. Example "-rw-r--r-- 1 owner group 1234
// May 20 12:34 my file.txt": m=5 is the first index with month, day and time, so size=1234, and
// the name starts one blank after "12:34": "my file.txt". Starting at m=3 leaves room for the mode
// and one word before the size.
std::optional<RemoteEntry> ParseUnixLine(std::string_view line, const std::vector<Word>& words) {
    const char type = words[0].text[0];
    if (type == 'b' || type == 'c' || type == 'p' || type == 's') {
        return std::nullopt;
    }
    // The size stands before the month; the words before it (links, owner, group) vary.
    for (std::size_t m = 3; m + 2 < words.size(); ++m) {
        if (!IsMonth(words[m].text) || !AllDigits(words[m + 1].text) ||
            words[m + 1].text.size() > 2 || !IsTimeOrYear(words[m + 2].text)) {
            continue;
        }
        const std::optional<std::int64_t> size = Number(words[m - 1].text);
        // A bad size, or a date with nothing after it, ends the search: later month-like words are
        // not tried.
        if (!size || m + 3 >= words.size()) {
            return std::nullopt;
        }
        // The name starts one blank after the time or year, so leading blanks of a name stay.
        const std::size_t afterDate = words[m + 2].start + words[m + 2].text.size() + 1;
        std::string_view name = WithoutTrailingBlanks(line.substr(afterDate));
        RemoteEntry entry;
        entry.IsFolder = type == 'd';
        // A link keeps the part before " -> " and, like a folder, gets no size; a link is never
        // marked as a folder.
        if (type == 'l') {
            const std::size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) {
                name = name.substr(0, arrow);
            }
        } else if (!entry.IsFolder) {
            entry.Size = size;
        }
        // ".", "..", and a name made only of blanks give nothing.
        if (name.empty() || IsDotName(name)) {
            return std::nullopt;
        }
        entry.Name = std::string(name);
        return entry;
    }
    return std::nullopt;
}

// "05-20-24" or "05-20-2024".
bool IsDosDate(std::string_view word) {
    return (word.size() == 8 || word.size() == 10) && word[2] == '-' && word[5] == '-' &&
           AllDigits(word.substr(0, 2)) && AllDigits(word.substr(3, 2)) &&
           AllDigits(word.substr(6));
}

// "12:34PM", "12:34 PM" arrives as two words and is handled by the caller, or "12:34".
bool IsDosTime(std::string_view word) {
    if (word.size() == 7 && (SameText(word.substr(5), "AM") || SameText(word.substr(5), "PM"))) {
        word = word.substr(0, 5);
    }
    return word.size() == 5 && word[2] == ':' && AllDigits(word.substr(0, 2)) &&
           AllDigits(word.substr(3));
}

// words[0] is the date and words[1] the time. Example "05-20-24  12:34 PM  <DIR>  My Docs": the
// separate "PM" moves next to 3, "<DIR>" marks a folder, and the name is taken from the offset of
// words[4]: "My Docs".
std::optional<RemoteEntry> ParseDosLine(std::string_view line, const std::vector<Word>& words) {
    std::size_t next = 2;
    if (next < words.size() &&
        (SameText(words[next].text, "AM") || SameText(words[next].text, "PM"))) {
        ++next;
    }
    // At least one word must follow the size or <DIR>, so the name is never empty.
    if (next + 1 >= words.size()) {
        return std::nullopt;
    }
    RemoteEntry entry;
    if (SameText(words[next].text, "<DIR>")) {
        entry.IsFolder = true;
    } else {
        entry.Size = Number(words[next].text);
        if (!entry.Size) {
            return std::nullopt;
        }
    }
    const std::string_view name = WithoutTrailingBlanks(line.substr(words[next + 1].start));
    if (IsDotName(name)) {
        return std::nullopt;
    }
    entry.Name = std::string(name);
    return entry;
}

// Lines are cut at LF only; a CR stays in the line for the parser to strip. A last line without an
// LF is still parsed, and empty lines give nothing because both parsers reject them.
template <typename LineParser>
std::vector<RemoteEntry> ParseLines(std::string_view listing, LineParser parse) {
    std::vector<RemoteEntry> entries;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) {
            end = listing.size();
        }
        if (std::optional<RemoteEntry> entry = parse(listing.substr(start, end - start))) {
            entries.push_back(std::move(*entry));
        }
        start = end + 1;
    }
    return entries;
}

}  // namespace

// Example "type=file;size=1234; notes 2024.txt": the name is "notes 2024.txt", and the facts give
// a file of 1234 bytes. The empty rest after the final ';' ends the loop. A fact without '=' is
// skipped, and a repeated fact overwrites the earlier one.
std::optional<RemoteEntry> ParseMlsdLine(std::string_view line) {
    line = WithoutLineEnd(line);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(space + 1);
    if (name.empty() || IsDotName(name)) {
        return std::nullopt;
    }
    RemoteEntry entry;
    entry.Name = std::string(name);
    std::string_view facts = line.substr(0, space);
    while (!facts.empty()) {
        const std::size_t semicolon = facts.find(';');
        const std::string_view fact = facts.substr(0, semicolon);
        facts =
            semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
        const std::size_t equals = fact.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view factName = fact.substr(0, equals);
        const std::string_view value = fact.substr(equals + 1);
        if (SameText(factName, "type")) {
            if (SameText(value, "cdir") || SameText(value, "pdir")) {
                return std::nullopt;
            }
            // Only "dir" marks a folder; any other type counts as a file.
            entry.IsFolder = SameText(value, "dir");
        } else if (SameText(factName, "size")) {
            entry.Size = Number(value);
        }
    }
    // A folder never keeps a size, even when the server sent one, just as in ParseListLine.
    if (entry.IsFolder) {
        entry.Size.reset();
    }
    return entry;
}

std::optional<RemoteEntry> ParseListLine(std::string_view line) {
    line = WithoutLineEnd(line);
    const std::vector<Word> words = Words(line);
    // Fewer than four words covers "total 12" lines and empty lines.
    if (words.size() < 4) {
        return std::nullopt;
    }
    if (IsUnixMode(words[0].text)) {
        return ParseUnixLine(line, words);
    }
    if (IsDosDate(words[0].text) && IsDosTime(words[1].text)) {
        return ParseDosLine(line, words);
    }
    return std::nullopt;
}

std::vector<RemoteEntry> ParseMlsd(std::string_view listing) {
    return ParseLines(listing, ParseMlsdLine);
}

std::vector<RemoteEntry> ParseList(std::string_view listing) {
    return ParseLines(listing, ParseListLine);
}

}  // namespace Sumirel::Ftp
