target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
if(TOLVANEK_SANITIZE)
  set(group_environment ASAN_OPTIONS=detect_leaks=0)
endif()
