target_link_libraries(test_${group} PRIVATE tolvanek_toolkit)
# LeakSanitizer is off for the window tests only: the system libraries SDL
# loads for a window (Mesa, X11) keep allocations past exit, and their stacks
# end in modules already unloaded, so no suppression could name them. Leaks
# of our own code stay visible in every other test program.
if(TOLVANEK_SANITIZE)
  set(group_environment ASAN_OPTIONS=detect_leaks=0)
endif()
