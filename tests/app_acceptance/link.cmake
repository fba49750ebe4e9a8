# The program itself runs under the test, driven by xdotool; the window is
# closed and grabbed through Xlib.
find_package(X11 REQUIRED)
target_sources(test_${group} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app_program/close_window.cpp)
target_include_directories(test_${group} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app_program)
target_link_libraries(test_${group} PRIVATE X11::X11 stb)
add_dependencies(test_${group} tolvanek)
target_compile_definitions(test_${group} PRIVATE TOLVANEK_PROGRAM="$<TARGET_FILE:tolvanek>")
target_link_libraries(test_${group} PRIVATE nlohmann_json::nlohmann_json)
