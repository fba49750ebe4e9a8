target_link_libraries(test_${group} PRIVATE tolvanek_app_ui)
# The screens open a real window.
set(group_window_tests "Screens.*")
