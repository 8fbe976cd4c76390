#include "CleanupSignals.h"

#include "ZYNTexLib/SaveTransaction.h"

#include <signal.h>

#include <vector>

namespace zyntexture {
namespace {

// Every signal whose default action ends the process (with or without a core
// dump); SIGKILL and SIGSTOP cannot be caught.
std::vector<int> SignalsThatEndTheProcess()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
    return signals;
}

// The signal is blocked while this runs, so the one raised again is taken
// once the handler returns, by its default action: the process ends as the
// signal would have ended it (a fault re-runs its instruction and ends it the
// same way).
extern "C" void RemoveTemporariesAndDie(int signal)
{
    RemoveSaveTemporaries();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

void InstallTemporaryCleanupHandlers()
{
    struct sigaction cleanup {};
    cleanup.sa_handler = RemoveTemporariesAndDie;
    // Blocks every other signal meanwhile: the removal runs once.
    sigfillset(&cleanup.sa_mask);
    for (int signal : SignalsThatEndTheProcess()) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        sigaction(signal, &cleanup, nullptr);
    }
}

} // namespace zyntexture
