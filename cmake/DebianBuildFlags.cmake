# Debian's usual build flags (dpkg-buildflags with every hardening feature: fortify, stack
# protector, relro and bindnow), for the release preset; the package build (debian/rules) gets
# the same flags from dpkg-buildpackage.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
    # From the source tree, as dpkg-buildpackage runs it: its -ffile-prefix-map then maps the
    # tree's path out of the programs, wherever the tree lies.
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(VELM_DEB_${kind} ${flags})
endforeach()
# CMake has no CPPFLAGS of its own: the preprocessor's go with the compiler's.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${VELM_DEB_CPPFLAGS};${VELM_DEB_CXXFLAGS}>")
add_link_options(${VELM_DEB_LDFLAGS})
message(STATUS "Debian build flags: ${VELM_DEB_CPPFLAGS} ${VELM_DEB_CXXFLAGS} ${VELM_DEB_LDFLAGS}")
