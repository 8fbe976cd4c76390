// Where outputs go and what a failed or killed run leaves behind: links are
// followed, devices and FIFOs are written through, directories are refused,
// a failed run removes what it created, and a run killed while writing leaves
// no temporary and the old file intact.
#include "CLITestSupport.h"
#include "SignalWhileWriting.h"
#include "TestFiles.h"

#include "ZYNTexLib/SaveTransaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zyntest;

namespace fs = std::filesystem;

namespace {

bool HasTemporaries(const std::string& directory)
{
    for (const std::string& name : ListFiles(directory))
        if (zyntexture::IsSaveTemporaryName(name))
            return true;
    return false;
}

mode_t NodeType(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// What a plain save of in.png to a new file holds.
std::string ExpectedOutput(const std::string& dir)
{
    EXPECT_EQ(RunCLI({"-i", "in.png", "-o", "plain.zyn"}, dir).Status, 0);
    return ReadFileText(dir + "/plain.zyn");
}

TEST(OutputSafety, SymbolicLinksAreFollowed)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 8, 8, 4);
    const std::string expected = ExpectedOutput(dir);
    WriteTextFile(dir + "/real.zyn", "old");
    fs::create_symlink("real.zyn", dir + "/link.zyn");
    fs::create_symlink("fresh.zyn", dir + "/dangling.zyn");
    for (const char* link : {"link.zyn", "dangling.zyn"}) {
        const SRunResult r = RunCLI({"-i", "in.png", "-o", link}, dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(NodeType(dir + "/" + link), mode_t(S_IFLNK)) << link;
    }
    EXPECT_EQ(ReadFileText(dir + "/real.zyn"), expected);
    EXPECT_EQ(ReadFileText(dir + "/fresh.zyn"), expected);
    EXPECT_FALSE(HasTemporaries(dir));
}

// Standard output redirected to a file deep in a long path: /dev/stdout leads
// through a /proc link whose reported size is not its length.
TEST(OutputSafety, StandardOutputRedirectedToAFileWithALongPath)
{
    const std::string dir = MakeTestDirectory() + "/" + std::string(120, 'd');
    fs::create_directories(dir);
    WritePNG(dir + "/in.png", 8, 8, 4);
    const std::string expected = ExpectedOutput(dir);
    const SRunResult r = RunCLI({"-i", "in.png", "-o", "/dev/stdout"}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "Saved texture to /dev/stdout as ZYN (the name has no container extension)\n");
    EXPECT_EQ(r.Out, expected);
    EXPECT_FALSE(HasTemporaries(dir));
}

struct SNodeCase {
    const char* Output;
    int Status;
    std::string Err;
};

// Devices are written through and stay devices; what is not a file is refused
// with its cause and nothing written.
TEST(OutputSafety, DevicesAndNonFiles)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 8, 8, 4);
    fs::create_directory(dir + "/folder");
    WriteTextFile(dir + "/file", "x");
    const SNodeCase cases[] = {
        {"/dev/null", 0, "Saved texture to /dev/null as ZYN (the name has no container extension)\n"},
        {"/dev/stdout", 0, "Saved texture to /dev/stdout as ZYN (the name has no container extension)\n"}, // a link the kernel resolves to the pipe
        {"/dev/full", 1, "Error: Unable to save texture to /dev/full - No space left on device.\n"},
        {"folder", 1, "Error: Unable to save texture to folder - is a directory.\n"},
        {"file/out.zyn", 1, "Error: Unable to save texture to file/out.zyn - cannot open: Not a directory.\n"},
    };
    for (const SNodeCase& c : cases) {
        const mode_t before = NodeType(c.Output[0] == '/' ? c.Output : dir + "/" + c.Output);
        const SRunResult r = RunCLI({"-i", "in.png", "-o", c.Output}, dir);
        EXPECT_EQ(r.Status, c.Status) << c.Output;
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(NodeType(c.Output[0] == '/' ? c.Output : dir + "/" + c.Output), before) << c.Output;
    }
    EXPECT_TRUE(fs::is_empty(dir + "/folder"));
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"file", "folder", "in.png"}));
}

TEST(OutputSafety, FIFOIsWrittenThrough)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 8, 8, 4);
    const std::string expected = ExpectedOutput(dir);
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFileText(dir + "/pipe"); });
    const SRunResult r = RunCLI({"-i", "in.png", "-o", "pipe"}, dir);
    reader.join();
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(received, expected);
    EXPECT_EQ(NodeType(dir + "/pipe"), mode_t(S_IFIFO));
    EXPECT_FALSE(HasTemporaries(dir));
}

// A run that fails part way leaves no file it would have created and every
// file that was there before it unchanged.
TEST(OutputSafety, FailedRunsLeaveNoPartialSet)
{
    const std::string dir = MakeTestDirectory();
    std::vector<std::string> faces;
    for (int f = 0; f < 6; ++f) {
        faces.push_back("f" + std::to_string(f) + ".png");
        WritePNG(dir + "/" + faces.back(), 8, 8, 3);
    }
    const std::string inputs = faces[0] + "," + faces[1] + "," + faces[2] + "," + faces[3] + "," + faces[4] + "," +
                               faces[5];
    WriteTextFile(dir + "/c-Face_1.bmp", "old");
    fs::create_directory(dir + "/c-Face_2.bmp"); // the third surface cannot be written
    const SRunResult r = RunCLI({"-i", inputs, "-cube", "-o", "cube.zyn", "-d", "c.bmp"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("Error: Unable to save surface 'c-Face_2.bmp' - is a directory\n"), std::string::npos)
        << r.Err;
    // A file that was there before is said to be left as it was.
    for (const std::string& line : {std::string("Discarded cube.zyn, as the run failed.\n"),
                                     std::string("Discarded c.bmp, as the run failed.\n"),
                                     std::string("Discarded c-Face_1.bmp, as the run failed; the existing "
                                                 "c-Face_1.bmp was left as it was.\n")})
        EXPECT_NE(r.Err.find(line), std::string::npos) << line << r.Err;
    // Nothing was put in place, so nothing is reported saved; a device is
    // written at once, and so reported even when the run fails later.
    EXPECT_EQ(r.Err.find("Saved"), std::string::npos) << r.Err;
    const SRunResult d = RunCLI({"-i", faces[0], "-o", "/dev/null", "-d", "c-Face_2.bmp"}, dir);
    EXPECT_EQ(d.Status, 1);
    EXPECT_EQ(d.Err, "Error: Unable to save surface 'c-Face_2.bmp' - is a directory\nSaved texture to /dev/null as ZYN "
                     "(the name has no container extension)\n");
    std::vector<std::string> expected = faces;
    expected.insert(expected.begin(), {"c-Face_1.bmp", "c-Face_2.bmp"});
    EXPECT_EQ(ListFiles(dir), expected);
    EXPECT_EQ(ReadFileText(dir + "/c-Face_1.bmp"), "old");

    // A surface name without an image extension is refused like an unknown
    // one, before anything is loaded.
    for (const char* name : {"out", "out.xyz", "/dev/full"}) {
        const SRunResult n = RunCLI({"-i", faces[0], "-d", name}, dir);
        EXPECT_EQ(n.Status, 1) << name;
        EXPECT_EQ(n.Err, "Error: -d writes png, jpg, jpeg, bmp, tga or hdr images, and '" + std::string(name) +
                             "' has none of these extensions.\n");
        EXPECT_EQ(ListFiles(dir), expected) << name;
    }
}

// A comma separates parameters, so a name with one would be cut, and its
// first piece may name a file the user has: such a name is refused, and no
// file is written or replaced.
TEST(OutputSafety, NamesCutAtACommaReplaceNothing)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 8, 8, 4);
    WriteTextFile(dir + "/notes", "mine");
    WriteTextFile(dir + "/shot.png", "mine");
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "notes,v2.ktx2"},
        {"-o", "notes,"},
        {"-d", "shot.png,v2.png"},
        {"-o", "x.ktx2", "-d", "shot.png,"},
    };
    for (const std::vector<std::string>& c : cases) {
        std::vector<std::string> arguments = {"-i", "in.png"};
        arguments.insert(arguments.end(), c.begin(), c.end());
        const SRunResult r = RunCLI(arguments, dir);
        EXPECT_EQ(r.Status, 1) << c.back();
        EXPECT_NE(r.Err.find("a file name cannot hold a comma.\n"), std::string::npos) << r.Err;
        EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.png", "notes", "shot.png"})) << c.back();
        EXPECT_EQ(ReadFileText(dir + "/notes"), "mine");
        EXPECT_EQ(ReadFileText(dir + "/shot.png"), "mine");
    }
}

// Runs the program on in.png with big.zyn as its output and an uncompressed
// copy into a FIFO that nobody drains. Outputs are held back as temporaries
// until the run ends, so once the copy's first bytes arrive the temporary of
// big.zyn is in place, and the child blocks in its write (the FIFO holds one
// page, the copy more): the signal arrives at a known point of the run, not
// at one the scheduler picks. Returns the child's wait status, or -1 when the
// copy never started.
int RunAndSignalWhileWriting(const std::string& dir, int signal)
{
    const std::string fifo = dir + "/copy.bmp";
    if (mkfifo(fifo.c_str(), 0600) != 0)
        return -1;
    // Opened before the child starts, without waiting for a writer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0 || fcntl(reader, F_SETPIPE_SZ, 4096) < 0 || fcntl(reader, F_GETPIPE_SZ) > 16384) {
        unlink(fifo.c_str());
        return -1;
    }
    const pid_t child = zyntest::StartQuietlyIn(dir, {ZYN_CLI_PATH, "-i", "in.png", "-o", "big.zyn", "-d", "copy.bmp"});
    // Waits for the first bytes of the copy while the child lives; the
    // deadline only tells a hang.
    bool writing = false;
    int status = 0;
    bool exited = child <= 0;
    for (int second = 0; second < 240 && !writing && !exited; ++second) {
        pollfd waiting{reader, POLLIN, 0};
        writing = poll(&waiting, 1, 1000) > 0 && (waiting.revents & POLLIN);
        exited = !writing && waitpid(child, &status, WNOHANG) == child;
    }
    if (!exited) {
        kill(child, writing ? signal : SIGKILL);
        waitpid(child, &status, 0);
    }
    close(reader);
    unlink(fifo.c_str());
    return writing ? status : -1;
}

// A run ended by any signal that ends a process, while writing its outputs,
// leaves no temporary and the old file intact, and ends by that signal.
TEST(OutputSafety, KilledRunLeavesNoTemporary)
{
    const std::string dir = MakeTestDirectory();
    // A copy of 64 KiB, many times what the FIFO holds.
    WritePNG(dir + "/in.png", 128, 128, 4);
    for (int signal : zyntest::SignalsThatEndAProcess()) {
        SCOPED_TRACE(strsignal(signal));
        WriteTextFile(dir + "/big.zyn", "old");
        const int status = RunAndSignalWhileWriting(dir, signal);
        ASSERT_NE(status, -1) << "the run never wrote its copy";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(HasTemporaries(dir));
        EXPECT_EQ(ReadFileText(dir + "/big.zyn"), "old");
    }
}

// A run's outputs are put in place by one rename each, at its end. A signal
// that arrives between two of those renames acts only after the last, so
// the outputs all change or none do. The child is stopped at a rename's
// entry, so the signal goes to one of its other threads (the worker pool's)
// when it has any; both ways are held.
TEST(OutputSafety, SignalDuringTheFinalRenamesChangesAllOutputsOrNone)
{
    const std::string dir = MakeTestDirectory();
    std::string inputs;
    for (int f = 0; f < 6; ++f) {
        WritePNG(dir + "/f" + std::to_string(f) + ".png", 8, 8, 3);
        inputs += (f ? ",f" : "f") + std::to_string(f) + ".png";
    }
    const std::vector<std::string> arguments = {"-i", inputs, "-cube", "-o", "cube.zyn", "-d", "c.bmp"};
    ASSERT_EQ(RunCLI(arguments, dir).Status, 0);
    std::vector<std::string> outputs = ListFiles(dir);
    std::erase_if(outputs, [](const std::string& name) { return name[0] == 'f'; });
    ASSERT_EQ(outputs.size(), 7u); // cube.zyn and a copy of each face
    std::vector<std::string> command = {ZYN_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    for (int rename : {1, 2, 4, 7}) {
        SCOPED_TRACE("signal at rename " + std::to_string(rename));
        for (const std::string& name : outputs)
            WriteTextFile(dir + "/" + name, "old");
        const int status = zyntest::RunAndSignalAtRename(dir, SIGTERM, command, rename);
        ASSERT_NE(status, -1) << "the run could not be traced, or made fewer renames";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_FALSE(HasTemporaries(dir));
        size_t unchanged = 0;
        for (const std::string& name : outputs)
            unchanged += ReadFileText(dir + "/" + name) == "old";
        EXPECT_TRUE(unchanged == 0 || unchanged == outputs.size()) << unchanged << " of the outputs unchanged";
    }
}

// SIGKILL leaves no chance to clean up: the temporary stays until the next
// save to the same target, which removes it since its process is gone.
TEST(OutputSafety, TemporaryLeftBySigkillGoesWithTheNextSave)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 128, 128, 4);
    WriteTextFile(dir + "/big.zyn", "old");
    const int status = RunAndSignalWhileWriting(dir, SIGKILL);
    ASSERT_NE(status, -1) << "the run never wrote its copy";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(HasTemporaries(dir));
    EXPECT_EQ(ReadFileText(dir + "/big.zyn"), "old");
    WritePNG(dir + "/in.png", 8, 8, 4);
    EXPECT_EQ(RunCLI({"-i", "in.png", "-o", "big.zyn"}, dir).Status, 0);
    EXPECT_FALSE(HasTemporaries(dir));
}

} // namespace
