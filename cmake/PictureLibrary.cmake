# velm_add_picture_library(TARGET target OUTPUT file RC rcfile [ARCH i686|x86_64]
#                          [DEPENDS file...])
# Builds a resource-only PE library from a resource script with GNU binutils for Windows:
# windres compiles the script (preprocessed by the host's cpp, as no MinGW compiler is
# needed), ld links it into a DLL without code or entry point. Files the script names are
# found beside it; list them in DEPENDS so that a change rebuilds the library. The target
# carries the library's path in its property VELM_LIBRARY_FILE.
function(velm_add_picture_library)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT;RC;ARCH" "DEPENDS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_OUTPUT OR NOT ARG_RC)
    message(FATAL_ERROR "velm_add_picture_library needs TARGET, OUTPUT and RC")
  endif()
  if(NOT ARG_ARCH)
    set(ARG_ARCH x86_64)
  endif()
  if(NOT ARG_ARCH MATCHES "^(i686|x86_64)$")
    message(FATAL_ERROR "velm_add_picture_library: ARCH is i686 or x86_64, not ${ARG_ARCH}")
  endif()

  find_program(VELM_WINDRES_${ARG_ARCH} ${ARG_ARCH}-w64-mingw32-windres REQUIRED)
  find_program(VELM_MINGW_LD_${ARG_ARCH} ${ARG_ARCH}-w64-mingw32-ld REQUIRED)
  find_program(VELM_CPP cpp REQUIRED)

  cmake_path(ABSOLUTE_PATH ARG_RC BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  cmake_path(ABSOLUTE_PATH ARG_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  cmake_path(GET ARG_RC PARENT_PATH rc_folder)
  cmake_path(GET ARG_OUTPUT PARENT_PATH output_folder)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.res.o)
  set(depends ${ARG_RC})
  foreach(file IN LISTS ARG_DEPENDS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${rc_folder})
    list(APPEND depends ${file})
  endforeach()

  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_folder}
    COMMAND ${VELM_WINDRES_${ARG_ARCH}} --preprocessor=${VELM_CPP} -I ${rc_folder}
            -i ${ARG_RC} -O coff -o ${object}
    COMMAND ${VELM_MINGW_LD_${ARG_ARCH}} --dll -e 0 -s --no-insert-timestamp
            -o ${ARG_OUTPUT} ${object}
    DEPENDS ${depends}
    BYPRODUCTS ${object}
    WORKING_DIRECTORY ${rc_folder}
    COMMENT "Building picture library ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${ARG_OUTPUT})
  set_target_properties(${ARG_TARGET} PROPERTIES VELM_LIBRARY_FILE ${ARG_OUTPUT})
endfunction()
