# The audio device test plays through the SDL output of the toolkit layer.
target_link_libraries(test_${group} PRIVATE tolvanek_toolkit)
