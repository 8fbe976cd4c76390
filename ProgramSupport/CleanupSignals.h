// The program's side of the library's temporaries: a run ended by a signal
// removes the files it was writing before it dies.
#pragma once

namespace zyntexture {

// Installs, once, a handler for every signal whose default action ends the
// process (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ at a file size
// limit, the user and real-time signals, faults such as SIGSEGV, ...) that
// removes the temporary files of the saves in progress, then ends the process
// by the same signal, as its default action would. Signals the process
// already ignores or handles keep their action.
void InstallTemporaryCleanupHandlers();

} // namespace zyntexture
