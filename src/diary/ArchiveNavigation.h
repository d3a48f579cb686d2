#pragma once
// The months of the diary and the links between its pages: the month pages' names, the list
// of months (<!--archives-->) and the links to the month before and after (<!--prev-->,
// <!--next-->).
//
// Links are written relative to the page that shows them: `prefix` is the way from that page
// to the month pages' folder ("archive/" from the diary page, "" from a month page).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Sumirel {

struct MonthPage {
    std::string Key;                   // "202405"; empty for the entries without a date
    std::vector<std::size_t> Entries;  // indices into the diary's entries, in diary order
};

// The entries grouped by month key (see MonthKey), the newest month first and the page of
// entries without a date last.
std::vector<MonthPage> GroupByMonth(const std::vector<std::string>& monthKeys);

// "202405.html", or "misc.html" for the entries without a date.
std::string MonthPageName(std::string_view key);

// "2024年5月", or the name of the page of entries without a date (Shift-JIS).
std::string MonthTitle(std::string_view key);

// An href value: the bytes with &, <, > and " written as character references.
std::string HrefText(std::string_view link);

// One line a month, newest first, each linking to its page with its number of entries:
//   <ul class="archives">
//   <li><a href="archive/202405.html">2024年5月</a> (3)</li>
//   </ul>
// Empty when there are no months.
std::string ArchiveList(const std::vector<MonthPage>& months, std::string_view prefix);

// On the page of months[index]: the link to the month before it (older) and after it
// (newer), "<a href="202404.html" rel="prev">2024年4月</a>". Empty at either end and on the
// page of entries without a date.
std::string PrevLink(const std::vector<MonthPage>& months, std::size_t index);
std::string NextLink(const std::vector<MonthPage>& months, std::size_t index);

}  // namespace Sumirel
