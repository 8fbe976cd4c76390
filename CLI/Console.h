// Progress lines and warnings of a run, printed as they happen. -shh silences
// them; errors travel in the run's log instead, which reaches standard error
// whenever a run fails.
#pragma once

namespace zyntexture {

// Set once at the start of a run from -shh.
void SetConsoleQuiet(bool quiet);

// printf on standard output, unless quiet.
void PrintProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf on standard error at once, unless quiet.
void PrintWarningNow(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace zyntexture
