#include "FileFormats/FileIO.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyntexture {

bool ReadExact(FILE* file, void* out, uint64_t size)
{
    if (size == 0)
        return true;
    if (!file || !out || size > SIZE_MAX)
        return false;
    return std::fread(out, 1, size_t(size), file) == size;
}

uint64_t BytesLeftInFile(FILE* file)
{
    if (!file)
        return 0;
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0 || end < here)
        return 0;
    return uint64_t(end - here);
}

namespace {

// Creates a new, empty file next to the target and returns its name; the
// exclusive create means an existing file is never reused. The mode 0666 lets
// the process umask decide the permissions, as for any new file.
bool CreateTemporaryNextTo(const std::string& target, std::string& name)
{
    static std::atomic<uint32_t> counter{0};
    // A name at the length limit leaves no room for a suffix: then the
    // temporary gets a short name of its own in the same folder.
    const size_t slash = target.find_last_of('/');
    const std::string shortBase = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".zyn";
    bool useShortName = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
        name = (useShortName ? shortBase : target) + suffix;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (errno == ENAMETOOLONG && !useShortName)
            useShortName = true;
        else if (errno != EEXIST)
            return false;
    }
    return false;
}

// Replacing a file must not widen or narrow who may read it.
void KeepPermissionsOf(const std::string& target, const std::string& temporary)
{
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        chmod(temporary.c_str(), info.st_mode & 07777);
}

bool WriteAndClose(const std::string& temporary, std::ios::openmode mode,
                   const std::function<bool(std::ostream&)>& write)
{
    std::ofstream stream(temporary, mode | std::ios::out | std::ios::trunc);
    if (!stream.is_open())
        return false;
    const bool written = write(stream);
    stream.close();
    return written && !stream.fail();
}

} // namespace

bool SaveFileTransaction(const std::string& utf8Path, std::ios::openmode mode,
                         const std::function<bool(std::ostream&)>& write)
{
    std::string temporary;
    if (utf8Path.empty() || !CreateTemporaryNextTo(utf8Path, temporary))
        return false;
    bool ok = false;
    try {
        ok = WriteAndClose(temporary, mode, write);
    } catch (const std::bad_alloc&) {
        std::remove(temporary.c_str());
        throw;
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) {
        KeepPermissionsOf(utf8Path, temporary);
        ok = std::rename(temporary.c_str(), utf8Path.c_str()) == 0;
    }
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

} // namespace zyntexture
