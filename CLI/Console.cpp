/*
 * Progress goes to standard output and warnings to standard error through printf formatting, and
 * both are dropped while one shared atomic quiet flag is set.
 */
#include "Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace zyntexture {
namespace {

std::atomic<bool> g_Quiet{false};

} // namespace

void SetConsoleQuiet(bool quiet)
{
    g_Quiet = quiet;
}

void PrintProgress(const char* format, ...)
{
    // Quiet drops the message outright; nothing is kept to print later.
    if (g_Quiet)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

void PrintWarningNow(const char* format, ...)
{
    if (g_Quiet)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

} // namespace zyntexture
