# The help document "QL_Help.pdf", set by a small program with the kit's PDF context.
add_executable(quillon_make_help "${CMAKE_CURRENT_LIST_DIR}/MakeHelp.cpp")
target_link_libraries(quillon_make_help PRIVATE kit_graphics)
set_target_properties(quillon_make_help PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/generated/tools")
# In the test configuration the generator carries the sanitizers; what fontconfig keeps until its
# exit (its cache, loaded by whichever thread asks first) must not fail the build step.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/resources/QL_Help.pdf"
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
        $<TARGET_FILE:quillon_make_help> "${CMAKE_BINARY_DIR}/resources/QL_Help.pdf"
    DEPENDS quillon_make_help
    COMMENT "Writing the help document" VERBATIM)
add_custom_target(quillon_help ALL DEPENDS "${CMAKE_BINARY_DIR}/resources/QL_Help.pdf")
