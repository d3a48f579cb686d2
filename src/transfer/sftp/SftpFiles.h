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
// Sends the local file as `name` into the current folder: under its temporary name, checked,
// renamed over `name` and checked again. A failure removes the temporary file where it can.
void SendFile(Connection& c, LocalSource& local, const std::string& localPath,
              const std::string& name);
// A name that cannot be a file's in the current folder: empty, "." or "..", or with a "/" or
// a NUL.
bool HasBadName(const std::string& name);

}  // namespace Sumirel::Sftp
