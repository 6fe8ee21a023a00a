# Renders the pictures listed in manifest.txt (its header tells the format) into
# <build>/resources: each SVG drawn by rsvg-convert at its pixel size, then tinted. Every output
# is its own build step depending on its source, so only what changed is rendered again; a changed
# line of the manifest changes that step's command, which the generator reruns.

set(quillon_images_dir "${CMAKE_CURRENT_LIST_DIR}")
set(quillon_images_manifest "${quillon_images_dir}/manifest.txt")
set(quillon_images_work "${CMAKE_BINARY_DIR}/generated/images")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quillon_images_manifest}")

add_executable(quillon_tint_png "${quillon_images_dir}/TintPng.cpp")
target_link_libraries(quillon_tint_png PRIVATE kit_graphics)
# Kept out of <build>/resources, which holds only what the application loads.
set_target_properties(quillon_tint_png PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/generated/tools")

file(STRINGS "${quillon_images_manifest}" quillon_image_lines)
set(quillon_themed_images)
foreach(line IN LISTS quillon_image_lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL 4)
        message(FATAL_ERROR "manifest.txt: expected <output> <source> <width>x<height> <tint>: ${line}")
    endif()
    list(GET fields 0 output)
    list(GET fields 1 source)
    list(GET fields 2 size)
    list(GET fields 3 tint)
    if(NOT size MATCHES "^([0-9]+)x([0-9]+)$")
        message(FATAL_ERROR "manifest.txt: size must be <width>x<height> in pixels: ${line}")
    endif()
    set(width "${CMAKE_MATCH_1}")
    set(height "${CMAKE_MATCH_2}")
    if(source MATCHES "^icon:(.+)$")
        set(source "/usr/share/icons/${CMAKE_MATCH_1}")
    else()
        set(source "${quillon_images_dir}/${source}")
    endif()
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "manifest.txt: no source ${source} for ${output}")
    endif()

    set(target_file "${CMAKE_BINARY_DIR}/resources/${output}")
    string(LENGTH "${tint}" tint_length)
    if(NOT tint STREQUAL "none" AND NOT (tint MATCHES "^#[0-9A-Fa-f]+$" AND (tint_length EQUAL 7 OR tint_length EQUAL 9)))
        message(FATAL_ERROR "manifest.txt: tint must be #RRGGBB, #RRGGBBAA or none: ${line}")
    endif()
    set(rendered "${quillon_images_work}/${output}")
    # Ninja makes the folders of a step's outputs, the rendered byproduct's among them.
    add_custom_command(OUTPUT "${target_file}" BYPRODUCTS "${rendered}"
        COMMAND "${RSVG_CONVERT}" --keep-aspect-ratio -w ${width} -h ${height} -o "${rendered}" "${source}"
        COMMAND quillon_tint_png "${rendered}" "${target_file}" "${tint}" "${size}"
        DEPENDS "${source}" quillon_tint_png
        COMMENT "Rendering ${output}" VERBATIM)
    list(APPEND quillon_themed_images "${target_file}")
endforeach()
add_custom_target(quillon_themed_images ALL DEPENDS ${quillon_themed_images})
