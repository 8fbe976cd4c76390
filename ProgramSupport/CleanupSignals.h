// The program's side of the library's temporaries: a run ended by a signal
// removes the files it was writing before it dies.
#pragma once

namespace zyntexture {

// Installs, once, a handler for SIGTERM, SIGINT, SIGHUP and SIGXFSZ (a file
// size limit reached while writing) that removes the temporary files of the
// saves in progress, then ends the process by the same signal. Signals the
// process already ignores or handles keep their action.
void InstallTemporaryCleanupHandlers();

} // namespace zyntexture
