# The program itself runs under the test, which sends it a window-close event
# through Xlib.
find_package(X11 REQUIRED)
target_link_libraries(test_${group} PRIVATE X11::X11)
add_dependencies(test_${group} tolvanek)
target_compile_definitions(test_${group} PRIVATE TOLVANEK_PROGRAM="$<TARGET_FILE:tolvanek>")
