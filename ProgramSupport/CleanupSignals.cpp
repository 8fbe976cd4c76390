#include "CleanupSignals.h"

#include "ZYNTexLib/SaveTransaction.h"

#include <signal.h>

namespace zyntexture {
namespace {

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};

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
    for (int signal : kCleanupSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&cleanup.sa_mask);
        for (int other : kCleanupSignals)
            sigaddset(&cleanup.sa_mask, other);
        sigaction(signal, &cleanup, nullptr);
    }
}

} // namespace zyntexture
