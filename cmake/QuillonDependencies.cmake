# Every outside library, found once here as an imported target the folders link against.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json REQUIRED)
find_package(Boost REQUIRED)
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED COMPONENTS X11_xcb xcb)
find_package(litehtml REQUIRED)
# Debian's shared litehtml target carries neither its header folder nor the UTF-8 switch it was
# built with; give them here so every user sees the library's real interface.
find_path(LITEHTML_INCLUDE_DIR litehtml.h PATH_SUFFIXES litehtml REQUIRED)
set_target_properties(litehtml PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${LITEHTML_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS LITEHTML_UTF8)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl glesv2)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0)

find_path(TL_EXPECTED_INCLUDE_DIR tl/expected.hpp REQUIRED)

if(QUILLON_TESTS)
    find_package(GTest REQUIRED)
endif()
if(QUILLON_BENCH)
    find_package(benchmark REQUIRED)
endif()
