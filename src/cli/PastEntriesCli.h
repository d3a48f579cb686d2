#pragma once
// sumirel-cli's commands on past entries: list them, correct one, remove one.

#include <istream>
#include <ostream>
#include <string>

#include "cli/CliArguments.h"

namespace SumirelCli {

// Prints every entry of the diary, newest first: date, anchor and title, tab-separated, one
// line each (tabs and line breaks inside a field printed as blanks).
int ListEntries(const std::string& iniFileName, std::ostream& out, std::ostream& err);

// Edit: the entry of the anchor gets the contents read from `in` and the fields given as
// options; a field not given keeps its text. Delete: the entry is removed.
int ChangeEntry(const CliArguments& arguments, const std::string& iniFileName, std::istream& in,
                std::ostream& out, std::ostream& err);

}  // namespace SumirelCli
