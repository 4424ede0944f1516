# Pictures of the SVG icons for a build whose Qt has no SVG module (the static Windows one):
# each drawing rendered at the pixel sizes below by librsvg's rsvg-convert, in black, compiled
# in beside the drawings as :/assets/icons/NAME-SIZE.png. The icon loader tints them.
#   vireth_add_icon_pictures(target)

set(VIRETH_ICON_PICTURE_SIZES 16 20 24 28 30 32 35 40 42 48 56 64 80 96 120 160)

function(vireth_add_icon_pictures target)
    find_program(VIRETH_RSVG_CONVERT rsvg-convert REQUIRED)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/icon-pictures)
    file(GLOB drawings ${PROJECT_SOURCE_DIR}/assets/icons/*.svg)
    set(pictures "")
    foreach(drawing ${drawings})
        get_filename_component(name ${drawing} NAME_WE)
        foreach(size ${VIRETH_ICON_PICTURE_SIZES})
            set(picture ${folder}/icons/${name}-${size}.png)
            add_custom_command(OUTPUT ${picture}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/icons
                COMMAND ${VIRETH_RSVG_CONVERT} --width ${size} --height ${size}
                        --output ${picture} ${drawing}
                DEPENDS ${drawing}
                VERBATIM)
            list(APPEND pictures ${picture})
        endforeach()
    endforeach()
    qt_add_resources(${target} vireth_icon_pictures PREFIX /assets BASE ${folder}
                     FILES ${pictures})
    string(REPLACE ";" "," sizes "${VIRETH_ICON_PICTURE_SIZES}")
    target_compile_definitions(${target} PRIVATE VIRETH_ICON_PICTURE_SIZES=${sizes})
endfunction()

# The faces the style sheet asks for, for a system that may not have them (Windows has no
# Inter): compiled in as :/fonts/NAME and registered at start.
#   vireth_add_bundled_fonts(target)
function(vireth_add_bundled_fonts target)
    set(folder /usr/share/fonts/opentype/inter)
    set(faces Inter-Regular.otf Inter-Medium.otf Inter-SemiBold.otf Inter-Bold.otf)
    set(files "")
    foreach(face ${faces})
        if(NOT EXISTS ${folder}/${face})
            message(FATAL_ERROR "${folder}/${face} is missing; run scripts/setup.sh (fonts-inter)")
        endif()
        list(APPEND files ${folder}/${face})
    endforeach()
    qt_add_resources(${target} vireth_bundled_fonts PREFIX /fonts BASE ${folder}
                     FILES ${files})
endfunction()
