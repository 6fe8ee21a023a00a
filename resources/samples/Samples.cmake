# The sample projects, written by a small generator with the model's codec.
set(quillon_samples_dir "${CMAKE_CURRENT_LIST_DIR}")
add_executable(quillon_make_samples "${quillon_samples_dir}/MakeSamples.cpp")
target_link_libraries(quillon_make_samples PRIVATE app_model kit_graphics)
set_target_properties(quillon_make_samples PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/generated/tools")
set(quillon_sample_files)
foreach(name Window-example Room-example Box-example)
    list(APPEND quillon_sample_files "${CMAKE_BINARY_DIR}/resources/${name}.qlf")
endforeach()
add_custom_command(OUTPUT ${quillon_sample_files}
    COMMAND quillon_make_samples "${CMAKE_BINARY_DIR}/resources"
    DEPENDS quillon_make_samples
    COMMENT "Writing the sample projects" VERBATIM)
add_custom_target(quillon_samples ALL DEPENDS ${quillon_sample_files})
