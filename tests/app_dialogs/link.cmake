target_link_libraries(test_${group} PRIVATE tolvanek_app)
# The notices test reads the program's own link line; the screenshots draw
# the windows with the toolkit.
if(TARGET tolvanek)
  add_dependencies(test_${group} tolvanek)
  target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
  target_compile_definitions(test_${group} PRIVATE
    "PROGRAM_LINK_LINE=\"${CMAKE_BINARY_DIR}/src/app/CMakeFiles/tolvanek.dir/link.txt\""
    "SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}\"")
endif()
target_compile_definitions(test_${group} PRIVATE "SHIPPED_NOTICES=\"${CMAKE_SOURCE_DIR}/assets/licenses.json\"")
# The screenshots open a real window.
set(group_window_tests "WindowShots.*")
