# Third-party libraries of the library and the tests, all from Debian packages
# (scripts/setup.sh installs them). What only a program or the benchmarks use
# is found in their folders (spdlog: TexelPacker; tinyexr: bench).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(astcenc CONFIG REQUIRED)
find_package(OpenEXR CONFIG REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# JPEG decoding; stb_image stays for the other image formats.
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
if(ZYNTEXLIB_TESTS)
  find_package(GTest REQUIRED)
endif()
