# The help document "QL_Help.pdf", set by a small program with the kit's PDF context.
add_executable(quillon_make_help "${CMAKE_CURRENT_LIST_DIR}/MakeHelp.cpp")
target_link_libraries(quillon_make_help PRIVATE kit_graphics)
set_target_properties(quillon_make_help PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/generated/tools")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/resources/QL_Help.pdf"
    COMMAND quillon_make_help "${CMAKE_BINARY_DIR}/resources/QL_Help.pdf"
    DEPENDS quillon_make_help
    COMMENT "Writing the help document" VERBATIM)
add_custom_target(quillon_help ALL DEPENDS "${CMAKE_BINARY_DIR}/resources/QL_Help.pdf")
