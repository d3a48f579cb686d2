#pragma once
// The SFTP requests of an upload: changing folder, and sending a file under its temporary
// name, checking its size and renaming it into place. Blocking; run on the thread of a
// blocking call.

#include <string>

#include "transfer/LocalSource.h"
#include "transfer/sftp/SshSession.h"

namespace Sumirel::Sftp {

// Resolves `folder` against the current folder and makes it the current one.
void ChangeFolder(Connection& c, const std::string& folder);
// `name` is as the server reads it (UTF-8), `shown` as the messages name it (Shift-JIS).
// Sends the local file under the temporary name of `name` into the current folder and checks
// its size. A failure removes the temporary file where it can.
void StageFile(Connection& c, LocalSource& local, const std::string& localPath,
               const std::string& name, const std::string& shown);
// Renames the staged file over `name` (moving the live file aside where the server will not
// replace it), then checks the size under `name` and that the temporary name is gone.
void PlaceFile(Connection& c, std::int64_t size, const std::string& name, const std::string& shown);
// Removes the temporary file of `name`, and a moved-aside copy (put back when `name` is
// missing).
Leftovers TidyFile(Connection& c, const std::string& name);
// Makes the folder `name` under the current folder unless a folder of that name is there.
void MakeFolder(Connection& c, const std::string& name, const std::string& shown);
// A name that cannot be a file's under the current folder: one that is empty, starts with
// "/", has an empty, "." or ".." part, or holds a NUL.
bool HasBadName(const std::string& name);

}  // namespace Sumirel::Sftp
