target_link_libraries(test_${group} PRIVATE tolvanek_app)
