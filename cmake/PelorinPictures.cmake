# Our pictures are SVG files listed in a .qrc beside them. Where Qt SVG is
# built (PELORIN_SVG_PICTURES) the .qrc goes into the library as it is;
# elsewhere (Windows) every SVG becomes a PNG of twice its size at build time
# (rsvg-convert, Debian's librsvg2-bin), and the library gets a resource of
# the same name and prefix with the PNG files under the SVG's base name and
# every other file as it is. The code asks ui/shell/Resources for the path.

# pelorin_add_pictures(TARGET QRC) QRC relative to the current source folder.
function(pelorin_add_pictures target qrc)
  if(PELORIN_SVG_PICTURES)
    target_sources(${target} PRIVATE ${qrc})
    return()
  endif()
  find_program(PELORIN_RSVG_CONVERT rsvg-convert REQUIRED)
  get_filename_component(name "${qrc}" NAME_WE)
  get_filename_component(source_dir "${CMAKE_CURRENT_SOURCE_DIR}/${qrc}" DIRECTORY)
  file(READ "${CMAKE_CURRENT_SOURCE_DIR}/${qrc}" text)
  string(REGEX MATCH "prefix=\"([^\"]*)\"" _ "${text}")
  set(prefix "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "<file>[^<]+</file>" entries "${text}")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/pictures/${name}")
  set(files "")
  set(outputs "")
  foreach(entry ${entries})
    string(REGEX REPLACE "</?file>" "" file "${entry}")
    set(path "${source_dir}/${file}")
    if(file MATCHES "\\.svg$")
      string(REGEX REPLACE "\\.svg$" ".png" png "${file}")
      add_custom_command(OUTPUT "${out_dir}/${png}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
        COMMAND "${PELORIN_RSVG_CONVERT}" --zoom 2 --format png --output "${out_dir}/${png}" "${path}"
        DEPENDS "${path}" VERBATIM)
      string(APPEND files "    <file alias=\"${png}\">${out_dir}/${png}</file>\n")
      list(APPEND outputs "${out_dir}/${png}")
    else()
      string(APPEND files "    <file alias=\"${file}\">${path}</file>\n")
      list(APPEND outputs "${path}")
    endif()
  endforeach()
  set(png_qrc "${out_dir}.qrc")
  file(CONFIGURE OUTPUT "${png_qrc}" CONTENT
    "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"${prefix}\">\n${files}  </qresource>\n</RCC>\n")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}_png.cpp")
  add_custom_command(OUTPUT "${cpp}"
    COMMAND Qt6::rcc --name ${name} --output "${cpp}" "${png_qrc}"
    DEPENDS "${png_qrc}" ${outputs} VERBATIM)
  target_sources(${target} PRIVATE "${cpp}")
  set_source_files_properties("${cpp}" PROPERTIES SKIP_AUTOGEN ON)
endfunction()
