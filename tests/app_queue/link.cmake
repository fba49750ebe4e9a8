target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
# The screenshot test opens a real window: as for the toolkit's window tests,
# the system libraries SDL loads for it keep allocations past exit.
if(TOLVANEK_SANITIZE)
  set(group_environment ASAN_OPTIONS=detect_leaks=0)
endif()
