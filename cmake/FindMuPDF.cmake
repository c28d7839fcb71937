# Static link line for Debian's libmupdf (its pkg-config file misses harfbuzz,
# freetype and brotli, which libmupdf.a needs).
find_path(MuPDF_INCLUDE_DIR mupdf/fitz.h)
find_library(MuPDF_LIBRARY NAMES libmupdf.a mupdf)
find_library(MuPDF_THIRD_LIBRARY NAMES libmupdf-third.a mupdf-third)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET
    freetype2 harfbuzz libopenjp2 libbrotlidec libjpeg zlib)
find_library(MUJS_LIBRARY NAMES libmujs.a mujs)
find_library(GUMBO_LIBRARY NAMES libgumbo.a gumbo)
find_library(JBIG2DEC_LIBRARY NAMES libjbig2dec.a jbig2dec)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF REQUIRED_VARS
    MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MuPDF_INCLUDE_DIR MUJS_LIBRARY GUMBO_LIBRARY JBIG2DEC_LIBRARY)

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
    add_library(MuPDF::MuPDF INTERFACE IMPORTED)
    target_include_directories(MuPDF::MuPDF INTERFACE ${MuPDF_INCLUDE_DIR})
    target_link_libraries(MuPDF::MuPDF INTERFACE
        ${MuPDF_LIBRARY} ${MuPDF_THIRD_LIBRARY} ${MUJS_LIBRARY} ${GUMBO_LIBRARY}
        ${JBIG2DEC_LIBRARY} PkgConfig::MUPDF_DEPS m)
endif()
