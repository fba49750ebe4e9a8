# The whole program cross-built for Windows (scripts/windows-tests.sh):
# SDL2, FreeType and GoogleTest come built for mingw from a prefix on
# CMAKE_PREFIX_PATH; fmt (header-only), nlohmann-json and stb are headers of
# the build machine, copied so the cross compiler sees nothing else of its
# /usr/include.
if(CMAKE_CROSSCOMPILING)
  find_path(FMT_HEADERS fmt/format.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(JSON_HEADERS nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(STB_HEADERS stb/stb_image.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${FMT_HEADERS}/fmt ${JSON_HEADERS}/nlohmann ${STB_HEADERS}/stb DESTINATION ${HOST_HEADERS})
  add_library(host_headers INTERFACE)
  target_include_directories(host_headers SYSTEM INTERFACE ${HOST_HEADERS})
  add_library(fmt::fmt ALIAS host_headers)
  add_library(nlohmann_json::nlohmann_json ALIAS host_headers)
else()
  # Built on Windows itself (MSYS2): the toolchain's own packages.
  find_package(fmt REQUIRED)
  find_package(nlohmann_json REQUIRED)
  find_path(STB_HEADERS stb/stb_image.h REQUIRED)
  add_library(host_headers INTERFACE)
  target_include_directories(host_headers SYSTEM INTERFACE ${STB_HEADERS})
endif()
add_compile_definitions(UNICODE _UNICODE)
if(CMAKE_CROSSCOMPILING)
  add_compile_definitions(FMT_HEADER_ONLY)
endif()

# Debian links stb's implementations as libstb; here they are built once.
add_library(stb STATIC ${CMAKE_SOURCE_DIR}/cmake/stb_windows.cpp)
target_link_libraries(stb PUBLIC host_headers)
target_compile_options(stb PRIVATE -w)

# Static C++ and threading runtimes: the programs run without mingw DLLs
# beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# The program's icon and manifest.
enable_language(RC)
