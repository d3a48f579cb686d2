#pragma once
// A core file of Sumirel would hold what its memory held: the server and dial-up passwords,
// entries not yet written. Both programs turn core dumps off as they start.

namespace Sumirel {

// Makes the process not dumpable (no core file, and other processes of the user cannot
// attach to it or read its memory) and sets the core-file size limit to zero, which the
// programs it starts inherit. Returns false when either could not be set.
bool TurnOffCoreDumps();

}  // namespace Sumirel
