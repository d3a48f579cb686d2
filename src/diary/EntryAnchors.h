#pragma once
// Stable addresses of diary entries: the anchor an entry keeps on every page that shows it,
// and the month page it belongs to.
//
// An entry whose date reads with the settings' separators gets "d" and its date as YYYYMMDD
// ("d20240501"); the second, third... entry of one day, counted from the oldest, gets "-2",
// "-3"..., so writing new entries never moves an older one's anchor. An entry whose date does
// not read gets "x" and the first 12 hex digits of the hash its feed id is made from (the
// block as stored), numbered the same way when the diary holds that block more than once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diary/FeedDates.h"

namespace Sumirel {

// The anchor before numbering: "d20240501", or "x" and 12 hex digits of the block's hash.
std::string AnchorBase(std::string_view block, const std::optional<CivilDate>& date);

// Appends "-2", "-3"... to anchors that repeat; `anchors` are newest first, counted from the
// oldest.
void NumberRepeatedAnchors(std::vector<std::string>& anchors);

// "202405" for a date of May 2024; empty when there is no date.
std::string MonthKey(const std::optional<CivilDate>& date);

}  // namespace Sumirel
