// Saving a file as one transaction: the bytes go to a new temporary file next
// to the target, renamed over it only once they are all on disk, so a failed
// or interrupted save never leaves a partial file and the old file stays until
// the new one is complete. This piece stands on its own (it needs nothing else
// of the library), so that every program of the project saves the same way.
#pragma once

#include <functional>
#include <ios>
#include <iosfwd>
#include <string>
#include <vector>

namespace zyntexture {

// Removes the temporary file of every save in progress or held by a batch
// (the saves then fail or their batch cannot commit). It makes only
// async-signal-safe calls, so a program may call it from its own handler of
// SIGTERM, SIGINT and the like before it ends; the library installs no handler.
// While another thread commits a batch, it waits for the renames to end (see
// CSaveBatch::Commit), so a batch's files are then either all in place or
// all removed.
void RemoveSaveTemporaries() noexcept;

// Why a save failed on the file's side; None when the writer itself refused.
// (The texture saves carry this in their CResult, as CannotWrite.)
struct SSaveError {
    enum class EKind { None, NotAFile, CannotOpen, CannotWrite };
    EKind Kind = EKind::None;
    int SystemError = 0; // errno of the failed call
};

// The cause of a failed save in words for a message line: "is a directory",
// "not a file", "cannot open: " and the system's words, or the system's words
// of a failed write ("No space left on device").
std::string DescribeSaveError(const SSaveError& error);

// Holds back the saves that this thread makes while the batch exists: each
// file is written in full to its temporary, and Commit() puts them all in
// place together. A batch destroyed without Commit() removes every temporary,
// so a failed run neither adds files nor changes existing ones. Writes into
// devices and FIFOs cannot be held back and happen at once. Batches nest; the
// innermost one holds.
class CSaveBatch {
public:
    CSaveBatch();
    ~CSaveBatch();
    CSaveBatch(const CSaveBatch&) = delete;
    CSaveBatch& operator=(const CSaveBatch&) = delete;

    // Renames every held file over its target, in the order saved; false (and
    // the cause in error) when one fails, the rest then being removed. The
    // renames are one step for a signal that ends the process: every signal
    // is blocked on this thread during them (one that arrives acts after the
    // last), and RemoveSaveTemporaries, run by a handler on another thread,
    // waits for them.
    [[nodiscard]] bool Commit(SSaveError* error = nullptr);
    // The targets of the files held so far, in the order saved.
    std::vector<std::string> HeldTargets() const;

    // Used by the save path: the innermost batch of this thread, or null.
    static thread_local CSaveBatch* Current;
    void Hold(const std::string& temporary, const std::string& target, int slot);

private:
    struct SHeld;
    std::vector<SHeld> m_Held;
    CSaveBatch* m_Previous;
};

// Writes a file through `write` as one transaction. The target is resolved
// first: symbolic links are followed to the file they name. A regular file (or
// a name not yet taken) is written as a new temporary file in the real
// target's folder and renamed over it only when `write` returned true and every
// byte reached the file; on failure the temporary is removed and an existing
// file is left untouched. A character device or FIFO is written directly (no
// temporary, no rename), so /dev/null discards and a full device reports its
// error. A directory, socket or block device is refused before anything is
// written. Nothing the save did not create is ever removed. `mode` is accepted
// for symmetry with the stream API; the file is always written as bytes.
// Standard-library runtime errors thrown while writing become false;
// std::bad_alloc is passed on after the temporary is removed. While a
// temporary exists, RemoveSaveTemporaries removes it, for a program that wires
// that call to its termination signals. Temporaries of the same target left by
// a process that no longer exists (killed by SIGKILL) are removed first. When
// error is given it receives the cause of a failure on the file's side.
[[nodiscard]]
bool SaveFileTransaction(const std::string& utf8Path, std::ios::openmode mode,
                         const std::function<bool(std::ostream&)>& write, SSaveError* error = nullptr);

// Whether a file name (without folder) is one of the transaction's temporary
// files, which are named ".<target>.<pid>-<n>.zyntmp" (or ".<pid>-<n>.zyntmp"
// when the target's name leaves no room): hidden, and recognisable by a later
// run or a clean-up script.
bool IsSaveTemporaryName(const std::string& fileName);

} // namespace zyntexture
