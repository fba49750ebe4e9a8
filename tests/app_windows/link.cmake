# The windows' views and actions are core; their drawing runs in a headless
# ImGui context and, for the screenshots, in a real window under Xvfb.
target_link_libraries(test_${group} PRIVATE tolvanek_app_ui X11::X11)
find_package(X11 REQUIRED)
# The screenshots open a real window.
set(group_window_tests "WindowsScreenshot.*")
