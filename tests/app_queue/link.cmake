target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
# The screenshot test opens a real window.
set(group_window_tests "QueueOnScreen.*")
