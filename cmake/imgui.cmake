# Dear ImGui 1.86 built from Debian's "imgui" source package with 32-bit
# characters and the FreeType rasteriser. The source is fetched once into a
# cache folder outside the build tree (scripts/fetch-imgui.sh); point
# IMGUI_SOURCE_DIR at an unpacked copy to skip the fetch.
set(IMGUI_SOURCE_DIR "" CACHE PATH "Unpacked Dear ImGui 1.86 source (fetched when empty)")
set(imgui_dir "${IMGUI_SOURCE_DIR}")
if(NOT imgui_dir)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-imgui.sh
    OUTPUT_VARIABLE imgui_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Fetching the Dear ImGui source failed (scripts/fetch-imgui.sh)")
  endif()
endif()
if(NOT EXISTS "${imgui_dir}/imgui.cpp" OR NOT EXISTS "${imgui_dir}/misc/freetype/imgui_freetype.cpp")
  message(FATAL_ERROR "No Dear ImGui source in '${imgui_dir}'")
endif()
file(STRINGS "${imgui_dir}/imgui.h" imgui_version_line REGEX "^#define IMGUI_VERSION ")
if(NOT imgui_version_line MATCHES "\"1\\.86\"")
  message(FATAL_ERROR "Dear ImGui in '${imgui_dir}' is not 1.86: ${imgui_version_line}")
endif()
message(STATUS "Dear ImGui source: ${imgui_dir}")

find_package(SDL2 REQUIRED)
if(WIN32)
  # The program keeps its own main: no SDL2main, and SDL.h leaves main alone.
  set(SDL2_LIBRARIES SDL2::SDL2-static)
endif()
find_package(Freetype REQUIRED)
add_library(imgui STATIC
  ${imgui_dir}/imgui.cpp
  ${imgui_dir}/imgui_draw.cpp
  ${imgui_dir}/imgui_tables.cpp
  ${imgui_dir}/imgui_widgets.cpp
  ${imgui_dir}/misc/cpp/imgui_stdlib.cpp
  ${imgui_dir}/misc/freetype/imgui_freetype.cpp
  ${imgui_dir}/backends/imgui_impl_sdl.cpp
  ${imgui_dir}/backends/imgui_impl_opengl3.cpp)
# Every user must see the same definitions: one translation unit built with
# 16-bit characters breaks the program silently.
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE)
target_include_directories(imgui SYSTEM PUBLIC ${imgui_dir} ${imgui_dir}/backends ${imgui_dir}/misc/cpp ${imgui_dir}/misc/freetype ${SDL2_INCLUDE_DIRS})
target_link_libraries(imgui PUBLIC ${SDL2_LIBRARIES} Freetype::Freetype ${CMAKE_DL_LIBS})
target_compile_options(imgui PRIVATE -w)
if(WIN32)
  target_compile_definitions(imgui PUBLIC SDL_MAIN_HANDLED)
endif()
if(TOLVANEK_SANITIZE)
  # 1.86's GL loader fills its table of 53 pointers from a list of 54 names:
  # the last lands in the union's other member. Harmless, but the bounds
  # check stops the program on it.
  set_source_files_properties(${imgui_dir}/backends/imgui_impl_opengl3.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
