target_link_libraries(test_${group} PRIVATE tolvanek_toolkit)
# The window tests and the on-screen text styles open a real window.
set(group_window_tests "TextStylesOnScreen.*:Window.*")
