# Pure tables link the core; the headless ImGui tests need the drawing code.
target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
# The real-window run opens the program's window.
set(group_window_tests "RealWindow.*")
