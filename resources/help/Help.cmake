# The help document "QL_Help.html": a page that the help view lays out for the width it is read at,
# so its type keeps its size on a phone and a tablet alike.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/resources/QL_Help.html"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_CURRENT_LIST_DIR}/QL_Help.html"
        "${CMAKE_BINARY_DIR}/resources/QL_Help.html"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/QL_Help.html")
add_custom_target(quillon_help ALL DEPENDS "${CMAKE_BINARY_DIR}/resources/QL_Help.html")
