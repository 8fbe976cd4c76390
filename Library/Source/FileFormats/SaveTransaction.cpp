#include "ZYNTexLib/SaveTransaction.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <vector>
#include <cerrno>
#include <ostream>
#include <new>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyntexture {

namespace {

// ---- Temporaries a program can remove on termination signals ------------

// A signal handler may only make async-signal-safe calls, so the paths of
// live temporaries sit in fixed slots it can read without locks. A save that
// finds every slot taken still works; its temporary is just not covered.
// The slots are zero from the start (constinit): filling a megabyte at start-
// up cost every run 256 page faults.
constexpr int kTemporarySlots = 256;
constexpr size_t kTemporaryPathBytes = 4096;

struct STemporarySlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled, 2 holds a live temporary
    char Path[kTemporaryPathBytes]{};
};
constinit STemporarySlot g_Temporaries[kTemporarySlots];

// Registers a temporary for RemoveSaveTemporaries; -1 when no slot is free.
int RegisterTemporary(const std::string& path)
{
    if (path.size() >= kTemporaryPathBytes)
        return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = 0;
        if (g_Temporaries[i].State.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            std::memcpy(g_Temporaries[i].Path, path.c_str(), path.size() + 1);
            g_Temporaries[i].State.store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void UnregisterTemporary(int slot)
{
    if (slot >= 0)
        g_Temporaries[slot].State.store(0, std::memory_order_release);
}

// ---- A batch's renames against a removal on a signal ------------------------

// A batch's outputs must all change or none, so a signal that ends the
// process between two of its renames has to wait until the last one is done.
// Blocking the signals on the committing thread alone is not enough: a
// signal sent to the process goes to any thread that does not block it (the
// worker pools' threads live on, and a host program may have threads of its
// own), and the handler there would remove the temporaries not yet renamed.
// So the renames and RemoveSaveTemporaries exclude each other through this
// count: -1 while a batch is renamed, else the number of removals under way.
// A removal waits for the renames in hand (microseconds, and the renaming
// thread takes no lock that an interrupted thread could hold); a commit
// waits for the removals in hand, after which its renames find their
// temporaries gone and nothing changes. The committing thread blocks every
// signal while it holds the count, so a handler never waits for its own
// thread, and a signal sent meanwhile acts once the renames are done.
constexpr int kRenaming = -1;
std::atomic<int> g_RenamesOrRemovals{0};
static_assert(std::atomic<int>::is_always_lock_free, "read by signal handlers");

void BeginRemoval()
{
    int seen = g_RenamesOrRemovals.load(std::memory_order_acquire);
    for (;;) {
        if (seen == kRenaming)
            seen = g_RenamesOrRemovals.load(std::memory_order_acquire);
        else if (g_RenamesOrRemovals.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel))
            return;
    }
}

void EndRemoval()
{
    g_RenamesOrRemovals.fetch_sub(1, std::memory_order_release);
}

// Blocks every signal on this thread (the previous mask goes to previous),
// then waits for the removals under way.
void BeginRenames(sigset_t& previous)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    for (int idle = 0; !g_RenamesOrRemovals.compare_exchange_weak(idle, kRenaming, std::memory_order_acq_rel);)
        idle = 0;
}

void EndRenames(const sigset_t& previous)
{
    g_RenamesOrRemovals.store(0, std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// ---- Where a save goes ------------------------------------------------------

enum class ETargetKind { NewOrRegular, Direct, Refused };

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links to the path that a save really replaces, and says
// how that path is written.
ETargetKind ResolveTarget(const std::string& path, std::string& real, int& systemError)
{
    real = path;
    // Devices and FIFOs are opened through the given name, which also serves
    // links that only the kernel can follow (/dev/stdout to a pipe).
    struct stat followed {};
    if (stat(path.c_str(), &followed) == 0) {
        if (S_ISCHR(followed.st_mode) || S_ISFIFO(followed.st_mode))
            return ETargetKind::Direct;
        if (!S_ISREG(followed.st_mode)) {
            systemError = S_ISDIR(followed.st_mode) ? EISDIR : 0;
            return ETargetKind::Refused;
        }
    }
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(real.c_str(), &info) != 0) {
            systemError = errno;
            return errno == ENOENT ? ETargetKind::NewOrRegular : ETargetKind::Refused;
        }
        if (S_ISREG(info.st_mode))
            return ETargetKind::NewOrRegular;
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))
            return ETargetKind::Direct;
        if (!S_ISLNK(info.st_mode)) {
            systemError = S_ISDIR(info.st_mode) ? EISDIR : 0;
            return ETargetKind::Refused;
        }
        // st_size is only a hint: links under /proc report 64 whatever their
        // length, so grow the buffer until the whole target fits.
        std::string link(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        ssize_t length = 0;
        while ((length = readlink(real.c_str(), link.data(), link.size())) >= ssize_t(link.size()) &&
               link.size() < (size_t(1) << 20))
            link.resize(link.size() * 2);
        if (length < 0 || length >= ssize_t(link.size())) {
            systemError = length < 0 ? errno : ENAMETOOLONG;
            return ETargetKind::Refused;
        }
        link.resize(size_t(length));
        real = !link.empty() && link[0] == '/' ? link : FolderOf(real) + link;
    }
    systemError = ELOOP;
    return ETargetKind::Refused;
}

// The process id in a temporary's name ".<file>.<pid>-<n>.zyntmp" of the
// given target file name; 0 when the name is not one of them.
pid_t TemporaryOwner(const std::string& name, const std::string& file)
{
    const std::string prefix = "." + file + ".", suffix = ".zyntmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1)))
        return 0;
    return pid_t(std::stol(middle.substr(0, dash)));
}

// Removes the temporaries of the same target that a process left behind when
// it was killed without a chance to clean up (SIGKILL, a crash). Only those
// whose process no longer exists go: a live writer keeps its own.
void RemoveAbandonedTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string file = target.substr(folder.size());
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = readdir(directory)) {
        const pid_t owner = TemporaryOwner(entry->d_name, file);
        // Signal 0 sends nothing: it only asks whether the process exists.
        if (owner > 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH)
            abandoned.push_back(folder + entry->d_name);
    }
    closedir(directory);
    for (const std::string& path : abandoned) {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(path.c_str());
    }
}

// Creates a new, empty temporary file next to the target; the exclusive
// create means an existing file is never reused. The mode 0666 lets the
// process umask decide the permissions, as for any new file. The name is
// registered for removal on a signal before the file exists, so no signal
// can find it unregistered; slot receives the registration (or -1).
int CreateTemporaryNextTo(const std::string& target, std::string& name, int& slot, int& systemError)
{
    static std::atomic<uint32_t> counter{0};
    const std::string folder = FolderOf(target);
    const std::string file = target.substr(folder.size());
    // A name at the length limit leaves no room for the decoration: then the
    // temporary gets a short name of its own in the same folder.
    bool useShortName = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string unique = std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".zyntmp";
        name = folder + "." + (useShortName ? std::string() : file + ".") + unique;
        slot = RegisterTemporary(name);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return fd;
        systemError = errno;
        UnregisterTemporary(slot);
        slot = -1;
        if (errno == ENAMETOOLONG && !useShortName)
            useShortName = true;
        else if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Replacing a file must not widen or narrow who may read it.
void KeepPermissionsOf(const std::string& target, int temporaryFd)
{
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        fchmod(temporaryFd, info.st_mode & 07777);
}

// An output buffer over a file descriptor that keeps the first system error,
// so a failure can name its cause (no space left, I/O error, ...). Pieces at
// least as large as the buffer (whole images) go to the file straight from
// the writer's memory, without a copy, in slices of kWriteSlice: one write of
// a whole image lets the kernel ask for large page-cache folios, and on a
// machine short of free memory compacting for them costs far more system
// time than the copy saved.
constexpr size_t kWriteSlice = size_t(256) << 10;

class CDescriptorBuffer final : public std::streambuf {
public:
    explicit CDescriptorBuffer(int fd) : m_Fd(fd) { setp(m_Buffer, m_Buffer + sizeof(m_Buffer)); }
    int Error() const { return m_Error; }
    bool Flush()
    {
        WriteAll(pbase(), size_t(pptr() - pbase()));
        setp(m_Buffer, m_Buffer + sizeof(m_Buffer));
        return m_Error == 0;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!Flush())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n < std::streamsize(sizeof(m_Buffer)))
            return std::streambuf::xsputn(s, n);
        return Flush() && WriteAll(s, size_t(n)) ? n : 0;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool WriteAll(const char* at, size_t size)
    {
        const char* end = at + size;
        while (m_Error == 0 && at < end) {
            const ssize_t written = ::write(m_Fd, at, std::min(size_t(end - at), kWriteSlice));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                m_Error = written < 0 ? errno : EIO;
            else
                at += written;
        }
        return m_Error == 0;
    }

    int m_Fd;
    int m_Error = 0;
    char m_Buffer[1 << 16];
};

// Runs the writer into fd; 0 on success, else the system error (or EIO for a
// writer that reported failure without one, marked by writerFailed).
int WriteThrough(int fd, const std::function<bool(std::ostream&)>& write, bool& writerFailed)
{
    CDescriptorBuffer buffer(fd);
    std::ostream stream(&buffer);
    bool written = false;
    try {
        written = write(stream);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        written = false;
    }
    const bool flushed = buffer.Flush();
    writerFailed = !written || (flushed && stream.fail());
    return flushed ? 0 : buffer.Error();
}

void Report(SSaveError* error, SSaveError::EKind kind, int systemError)
{
    if (error) {
        error->Kind = kind;
        error->SystemError = systemError;
    }
}

bool SaveDirect(const std::string& path, const std::function<bool(std::ostream&)>& write, SSaveError* error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Report(error, SSaveError::EKind::CannotOpen, errno);
        return false;
    }
    bool writerFailed = false;
    int systemError = 0;
    try {
        systemError = WriteThrough(fd, write, writerFailed);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0 && systemError == 0 && errno != EINTR)
        systemError = errno;
    if (systemError != 0)
        Report(error, SSaveError::EKind::CannotWrite, systemError);
    return systemError == 0 && !writerFailed;
}

bool SaveReplacing(const std::string& real, const std::function<bool(std::ostream&)>& write, SSaveError* error)
{
    RemoveAbandonedTemporaries(real);
    std::string temporary;
    int systemError = 0;
    int slot = -1;
    const int fd = CreateTemporaryNextTo(real, temporary, slot, systemError);
    if (fd < 0) {
        Report(error, SSaveError::EKind::CannotOpen, systemError);
        return false;
    }
    auto discard = [&] {
        std::remove(temporary.c_str());
        UnregisterTemporary(slot);
    };
    bool writerFailed = false;
    try {
        systemError = WriteThrough(fd, write, writerFailed);
    } catch (...) {
        close(fd);
        discard();
        throw;
    }
    KeepPermissionsOf(real, fd);
    if (close(fd) != 0 && systemError == 0 && errno != EINTR)
        systemError = errno;
    if (systemError != 0 || writerFailed) {
        if (systemError != 0)
            Report(error, SSaveError::EKind::CannotWrite, systemError);
        discard();
        return false;
    }
    if (CSaveBatch::Current) {
        CSaveBatch::Current->Hold(temporary, real, slot);
        return true;
    }
    if (std::rename(temporary.c_str(), real.c_str()) != 0) {
        Report(error, SSaveError::EKind::CannotOpen, errno);
        discard();
        return false;
    }
    UnregisterTemporary(slot);
    return true;
}

} // namespace

bool SaveFileTransaction(const std::string& utf8Path, std::ios::openmode /*mode*/,
                         const std::function<bool(std::ostream&)>& write, SSaveError* error)
{
    if (utf8Path.empty()) {
        Report(error, SSaveError::EKind::CannotOpen, ENOENT);
        return false;
    }
    std::string real;
    int systemError = 0;
    switch (ResolveTarget(utf8Path, real, systemError)) {
    case ETargetKind::Direct: return SaveDirect(real, write, error);
    case ETargetKind::NewOrRegular: return SaveReplacing(real, write, error);
    case ETargetKind::Refused: break;
    }
    if (systemError == 0 || systemError == EISDIR)
        Report(error, SSaveError::EKind::NotAFile, systemError);
    else
        Report(error, SSaveError::EKind::CannotOpen, systemError);
    return false;
}

thread_local CSaveBatch* CSaveBatch::Current = nullptr;

struct CSaveBatch::SHeld {
    std::string Temporary, Target;
    int Slot;
};

CSaveBatch::CSaveBatch() : m_Previous(Current)
{
    Current = this;
}

CSaveBatch::~CSaveBatch()
{
    Current = m_Previous;
    for (const SHeld& held : m_Held) {
        std::remove(held.Temporary.c_str());
        UnregisterTemporary(held.Slot);
    }
}

void CSaveBatch::Hold(const std::string& temporary, const std::string& target, int slot)
{
    m_Held.push_back({temporary, target, slot});
}

std::vector<std::string> CSaveBatch::HeldTargets() const
{
    std::vector<std::string> targets;
    for (const SHeld& held : m_Held)
        targets.push_back(held.Target);
    return targets;
}

bool CSaveBatch::Commit(SSaveError* error)
{
    sigset_t previous;
    BeginRenames(previous);
    size_t done = 0;
    int systemError = 0;
    for (; done < m_Held.size(); ++done) {
        if (std::rename(m_Held[done].Temporary.c_str(), m_Held[done].Target.c_str()) != 0) {
            systemError = errno;
            break;
        }
        UnregisterTemporary(m_Held[done].Slot);
    }
    EndRenames(previous);
    if (systemError != 0)
        Report(error, SSaveError::EKind::CannotOpen, systemError);
    // What could not be put in place is removed by the destructor.
    m_Held.erase(m_Held.begin(), m_Held.begin() + std::ptrdiff_t(done));
    return m_Held.empty();
}

void RemoveSaveTemporaries() noexcept
{
    BeginRemoval();
    for (STemporarySlot& slot : g_Temporaries)
        if (slot.State.load(std::memory_order_acquire) == 2)
            unlink(slot.Path);
    EndRemoval();
}

std::string DescribeSaveError(const SSaveError& error)
{
    if (error.Kind == SSaveError::EKind::NotAFile)
        return error.SystemError == EISDIR ? "is a directory" : "not a file";
    if (error.Kind == SSaveError::EKind::CannotOpen)
        return std::string("cannot open: ") + std::strerror(error.SystemError);
    return std::strerror(error.SystemError);
}

bool IsSaveTemporaryName(const std::string& fileName)
{
    const std::string suffix = ".zyntmp";
    return fileName.size() > suffix.size() + 1 && fileName[0] == '.' &&
           fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace zyntexture
