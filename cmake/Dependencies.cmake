# System libraries, all from Debian 12 packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler=22.12.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-png)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET
  harfbuzz freetype2 libopenjp2 jbig2dec mujs gumbo libjpeg zlib)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(pugixml REQUIRED)

# MuPDF ships static archives only, and its .pc file is stale.
find_library(MUPDF_LIB NAMES libmupdf.a REQUIRED)
find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a REQUIRED)
add_library(paperlane_mupdf INTERFACE)
target_link_libraries(paperlane_mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB} PkgConfig::MUPDF_DEPS m)

find_package(GTest)
find_package(Qt6 REQUIRED COMPONENTS Core)
