# Build steps that run the project's host tools.
#
# dox_doc_image(OUT <cpp> INPUT <txt>)
#   Generates the C++ source defining doc_area from a document text.
# dox_packed_screen(OUT <cpp> SYMBOL <name> INPUT <scr> [AREA menu|closing])
#   Packs a screen source into a C++ source defining <name> and <name>_len,
#   or with AREA the reserved area <name> of embedview's menu or closing
#   screen, which holds the length and the data.
#
# Relative OUT paths are taken in the current binary folder, relative INPUT
# paths in the current source folder. The generated file must be used by a
# target of the same folder.

function(dox_doc_image)
  cmake_parse_arguments(A "" "OUT;INPUT" "" ${ARGN})
  if(NOT A_OUT OR NOT A_INPUT)
    message(FATAL_ERROR "dox_doc_image: OUT and INPUT are required")
  endif()
  get_filename_component(out ${A_OUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(in ${A_INPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_custom_command(
    OUTPUT ${out}
    COMMAND dox_mkimage ${in} ${out}
    DEPENDS dox_mkimage ${in}
    COMMENT "Document image from ${A_INPUT}"
    VERBATIM)
endfunction()

function(dox_packed_screen)
  cmake_parse_arguments(A "" "OUT;SYMBOL;INPUT;AREA" "" ${ARGN})
  if(NOT A_OUT OR NOT A_SYMBOL OR NOT A_INPUT)
    message(FATAL_ERROR "dox_packed_screen: OUT, SYMBOL and INPUT are required")
  endif()
  set(area "")
  if(A_AREA)
    set(area --area ${A_AREA})
  endif()
  get_filename_component(out ${A_OUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(in ${A_INPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_custom_command(
    OUTPUT ${out}
    COMMAND dox_packscr ${area} ${A_SYMBOL} ${in} ${out}
    DEPENDS dox_packscr ${in}
    COMMENT "Packed screen ${A_SYMBOL} from ${A_INPUT}"
    VERBATIM)
endfunction()
