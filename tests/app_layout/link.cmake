# Pure tables link the core; the headless ImGui tests need the drawing code.
target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
target_include_directories(test_${group} PRIVATE ${CMAKE_SOURCE_DIR}/tests/toolkit)
if(TOLVANEK_SANITIZE)
  set(group_environment ASAN_OPTIONS=detect_leaks=0)
endif()
