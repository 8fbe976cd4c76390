// TexelPacker: packs raw pixel files, one per image, into one KTX 1.1 texture.
#include "CleanupSignals.h"
#include "PackOptions.h"
#include "ktx.h"

#include "ZYNTexLib/FileKinds.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

namespace {

// Reads a whole file. Returns null, with an error logged, when the file cannot
// be opened or read or does not fit in memory; size is then left untouched.
std::unique_ptr<uint8_t[]> LoadBinaryFile(std::string path, uint64_t& size)
{
    // A folder opens like a file but reports an enormous size, and a pipe
    // would block the open.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() != std::filesystem::file_type::regular) {
        const std::string cause = error                              ? error.message()
                                  : std::filesystem::exists(status) ? "not a file"
                                                                    : std::strerror(ENOENT);
        spdlog::error("Can not load file. '{}' - {}.", path, cause);
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    if (end < 0 || file.fail()) {
        spdlog::error("Can not load file. '{}' - {}.", path, std::strerror(errno));
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(end)]);
    if (buffer == nullptr) {
        spdlog::error("Not enough memory to load file. '{}'", path);
        return nullptr;
    }
    file.read(reinterpret_cast<char*>(buffer.get()), end);
    if (file.gcount() != end) {
        spdlog::error("Can not load file. '{}' - read {} of {} bytes.", path, file.gcount(), end);
        return nullptr;
    }
    size = uint64_t(end);
    return buffer;
}

ktxTexture* CreateTexture(const SPackOptions& options, uint32_t faceCount)
{
    ktxTextureCreateInfo info;
    info.glInternalformat = options.glInternalFormat;
    info.vkFormat = 0;
    info.pDfd = nullptr;
    info.baseWidth = uint32_t(options.width);
    info.baseHeight = uint32_t(options.height);
    info.baseDepth = 1;
    info.numDimensions = 2;
    info.numLevels = uint32_t(options.levelCount);
    info.numLayers = 1;
    info.numFaces = faceCount;
    info.isArray = false;
    info.generateMipmaps = options.mipmap;
    ktxTexture1* texture = nullptr;
    const KTX_error_code result = ktxTexture1_Create(&info, KTX_TEXTURE_CREATE_ALLOC_STORAGE, &texture);
    if (result != KTX_SUCCESS) {
        spdlog::error("Can not create texture. {}", ktxErrorString(result));
        return nullptr;
    }
    return texture;
}

// A one-face 2-D texture, or null (error logged) when the library refuses it.
ktxTexture* CreateTexture2D(const SPackOptions& options)
{
    return CreateTexture(options, 1);
}

// A six-face cube map, or null (error logged) when the library refuses it.
ktxTexture* CreateTextureCube(const SPackOptions& options)
{
    return CreateTexture(options, 6);
}

bool SetTextureImage(ktxTexture* texture, const uint8_t* buffer, uint64_t size, uint32_t level, uint32_t face)
{
    return ktxTexture_SetImageFromMemory(texture, level, 0, face, buffer, size_t(size)) == KTX_SUCCESS;
}

// Saves as one transaction: an existing file is replaced only by a complete
// one. False with the cause in error.
bool WriteTextureToFile(ktxTexture* texture, const char* path, zyntexture::SSaveError& error)
{
    return ktxTexture_WriteToNamedFile(texture, path, &error) == KTX_SUCCESS;
}

void DestroyTexture(ktxTexture* texture)
{
    ktxTexture_Destroy(texture);
}

void LogCreateInfo(const SPackOptions& options, const std::string& outputPath,
                   const std::vector<std::string>& inputPaths)
{
    spdlog::info("create info: ");
    spdlog::info("\twidth: {} ", options.width);
    spdlog::info("\theight: {}", options.height);
    spdlog::info("\tformat: {0:x}", options.glInternalFormat);
    spdlog::info("\tmipmap: {}", options.mipmap);
    spdlog::info("\tcubemap: {}", options.cubemap);
    spdlog::info("\toutput: {}", outputPath);
    spdlog::info("\tinput: ");
    for (const std::string& path : inputPaths)
        spdlog::info("\t{}", path);
}

// The extension of an output name that asks for another kind of file than
// KTX 1.1 (a texture container or a picture), or empty. A name without an
// extension, or with one no program gives a meaning, is written as asked.
std::string OtherFileKind(const std::string& outputPath)
{
    const std::string extension = zyntexture::LowerFileExtension(outputPath);
    return extension != "ktx" && zyntexture::FindFileKind(extension) ? extension : std::string();
}

// The request must name an output, describe a texture that can exist, and
// give exactly one input per image: an input left over would be silently
// dropped, and the image loop reads the input list by index. Each refusal
// says which options clash, before anything is loaded.
bool CheckRequest(const SPackOptions& options, const std::string& outputPath,
                  const std::vector<std::string>& inputPaths)
{
    if (outputPath.empty()) {
        spdlog::error("No output path given (-o).");
        return false;
    }
    if (const std::string kind = OtherFileKind(outputPath); !kind.empty()) {
        spdlog::error("TexelPacker writes KTX 1.1 files, and -o {} names a .{} file. Give -o a .ktx name.",
                      outputPath, kind);
        return false;
    }
    if (options.cubemap && options.width != options.height) {
        spdlog::error("A cube map needs square faces, and {} x {} is not square (-c, -w, -h).", options.width,
                      options.height);
        return false;
    }
    if (options.mipmap && options.levelCount > 1) {
        spdlog::error("-m leaves the MIP levels to the file's reader, so it takes one level, not {} (-m, -l).",
                      options.levelCount);
        return false;
    }
    // A full MIP chain down to 1 x 1 has one level per bit of the largest side.
    const int32_t chainLevels = int32_t(std::bit_width(uint32_t(std::max(options.width, options.height))));
    if (options.levelCount > chainLevels) {
        spdlog::error("Level count {} is more than a {} x {} texture has: {} (-l).", options.levelCount,
                      options.width, options.height, chainLevels);
        return false;
    }
    const uint64_t needed = uint64_t(options.levelCount) * (options.cubemap ? 6u : 1u);
    if (needed != inputPaths.size()) {
        spdlog::error("Level count {} needs {} input files, {} given.", options.levelCount, needed,
                      inputPaths.size());
        return false;
    }
    return true;
}

// Loads and sets every image, level by level and face by face. Goes on after a
// problem so that every bad input is reported; false when any image is unset.
bool FillImages(ktxTexture* texture, const SPackOptions& options, const std::vector<std::string>& inputPaths)
{
    const uint32_t faceCount = options.cubemap ? 6 : 1;
    bool complete = true;
    for (uint32_t level = 0; level < uint32_t(options.levelCount); ++level) {
        for (uint32_t face = 0; face < faceCount; ++face) {
            const std::string& path = inputPaths[size_t(level) * faceCount + face];
            uint64_t size = 0;
            std::unique_ptr<uint8_t[]> buffer = LoadBinaryFile(path, size);
            if (buffer == nullptr) {
                complete = false;
                continue;
            }
            if (!SetTextureImage(texture, buffer.get(), size, level, face)) {
                spdlog::error("Can not set image of level {}, face {} from file. '{}' ({} bytes, {} expected)",
                              level, face, path, size, ktxTexture_GetTightImageSize(texture, level));
                complete = false;
            }
        }
    }
    return complete;
}

int Pack(int argc, char** argv)
{
    SPackOptions options;
    std::string outputPath;
    std::vector<std::string> inputPaths;
    const int firstUnread = ParseCommandLine(argc, argv, options, outputPath, inputPaths);
    // Help alone is the whole run. Given with something to pack (a size, an
    // input or an output), help does not end the run: the request is packed,
    // or refused with its reason.
    const bool packingAsked =
        options.width != 0 || options.height != 0 || !outputPath.empty() || !inputPaths.empty();
    if (options.help && firstUnread == argc && !packingAsked)
        return 0;
    LogCreateInfo(options, outputPath, inputPaths);
    if (firstUnread < 0)
        return 1;
    // Scanning stops at the first argument that is no option; what follows
    // would be ignored, options included.
    if (firstUnread < argc) {
        spdlog::error("Unexpected argument '{}': input files are given with -i.", argv[firstUnread]);
        return 1;
    }
    if (options.width < 1 || options.height < 1) {
        // The usage printed for help came before the request's lines: this
        // line alone must say that the run packed nothing.
        if (options.help) {
            spdlog::error("Nothing packed: width and height must be positive (-w, -h).");
        } else {
            spdlog::error("Width and height must be positive (-w, -h).");
            PrintUsage();
        }
        return 1;
    }
    if (!CheckRequest(options, outputPath, inputPaths))
        return 1;
    ktxTexture* texture = options.cubemap ? CreateTextureCube(options) : CreateTexture2D(options);
    if (texture == nullptr)
        return 1;
    bool packed = FillImages(texture, options, inputPaths);
    // An image left unset would be written as zeros that no input holds.
    if (!packed)
        spdlog::error("Texture not written. '{}'", outputPath);
    else if (zyntexture::SSaveError error; !WriteTextureToFile(texture, outputPath.c_str(), error)) {
        spdlog::error("Can not write file. '{}' - {}.", outputPath, zyntexture::DescribeSaveError(error));
        packed = false;
    }
    DestroyTexture(texture);
    return packed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A run ended by a signal removes its half-written temporary file.
    zyntexture::InstallTemporaryCleanupHandlers();
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    sink->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("texture_tool", sink));
    try {
        return Pack(argc, argv);
    } catch (const std::bad_alloc&) {
        spdlog::error("Out of memory.");
        return 1;
    }
}
