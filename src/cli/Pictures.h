#pragma once
// sumirel-cli image: prepares pictures for an entry and prints the HTML that shows them.

#include <ostream>
#include <string>
#include <vector>

namespace SumirelCli {

// Prepares each file (names as given on the command line) into the settings' picture folder,
// named after today's date, and prints one line of HTML a picture on `out`, in the order
// given. A refused file is named on `err` and the others still go on. Exit status: 0 all
// prepared, 1 some were refused, 2 none was written.
int Pictures(const std::vector<std::string>& files, const std::string& iniFileName,
             std::ostream& out, std::ostream& err);

}  // namespace SumirelCli
