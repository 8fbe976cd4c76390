// Process entry of ZYNTexToolCLI: parse, then either the option list or a run,
// then the run's log on standard error and the exit status.
#include "CleanupSignals.h"
#include "CommandLineParser.h"
#include "Pipeline.h"

#include "ZYNTexLib/WorkerPool.h"

#include <cstdio>
#include <new>
#include <stdexcept>

using namespace zyntexture;

namespace {

// Running out of memory (or of room for a thread) anywhere in a run ends it
// like any other failure.
bool RunPipelineGuarded(const CCommandLineParser& parser, std::string& log)
{
    try {
        return RunPipeline(parser, log);
    } catch (const std::bad_alloc&) {
        log += "Error: Not enough memory to complete the operation.\n";
    } catch (const std::length_error&) {
        log += "Error: Not enough memory to complete the operation.\n";
    } catch (const CThreadStartError& e) {
        log += "Error: Unable to start a thread - " + e.code().message() + ".\n";
    } catch (const std::exception& e) {
        log += std::string("Error: ") + e.what() + "\n";
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Memory can run out before the run starts too: while the handlers are
    // installed, the command line parsed or the help printed.
    try {
        InstallTemporaryCleanupHandlers();
        CCommandLineParser parser;
        parser.Parse(argc, argv);
        std::string log = parser.Log;
        if (parser.Order.empty()) {
            parser.PrintHelp(std::string());
            return 0;
        }
        const bool ok = RunPipelineGuarded(parser, log);
        std::fflush(stdout);
        std::fprintf(stderr, "%s", log.c_str());
        return ok ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: Not enough memory to complete the operation.\n");
        return 1;
    }
}
