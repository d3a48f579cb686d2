#pragma once
// Writing a file the engine generates (a page, a month page, the feed) only when its bytes
// change, so that its time stamp, and an upload of changed files, see no change otherwise.

#include <string>
#include <string_view>

namespace Sumirel {

// True when the name is a regular file holding exactly these bytes. Anything else (missing,
// unreadable, not a regular file) counts as different.
bool HoldsBytes(const std::string& fileName, std::string_view bytes);

// Replaces the file atomically unless it already holds these bytes; true when it was written.
// Throws FileError as WriteFileAtomic does.
bool WriteGeneratedFile(const std::string& fileName, std::string_view bytes);

}  // namespace Sumirel
