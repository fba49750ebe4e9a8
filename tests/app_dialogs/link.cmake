target_link_libraries(test_${group} PRIVATE tolvanek_app)
# The notices test reads the program's own link line.
if(TARGET tolvanek)
  add_dependencies(test_${group} tolvanek)
  target_compile_definitions(test_${group} PRIVATE
    "PROGRAM_LINK_LINE=\"${CMAKE_BINARY_DIR}/src/app/CMakeFiles/tolvanek.dir/link.txt\"")
endif()
target_compile_definitions(test_${group} PRIVATE "SHIPPED_NOTICES=\"${CMAKE_SOURCE_DIR}/assets/licenses.json\"")
