# edhost for Windows as a Windows tool comes: one zip by `cpack` in the build
# folder, holding one folder named with the version (edhost-1.0.3-win32):
# edhost.exe with MOD_SIOM.w32 beside it, where it finds it, the manual page
# as text, the copyright file, and the licences of what both link statically.
# Texts get CR LF line ends, as Windows' editors expect.
find_program(MOD_SIOM_GROFF groff)
if(NOT MOD_SIOM_GROFF)
  message(STATUS "no Windows zip: groff, which writes its manual as text, not found")
  return()
endif()

set(_texts ${PROJECT_BINARY_DIR}/windows-texts)
# The manual rendered as plain UTF-8 text: no escape sequences, no overstrikes.
add_custom_command(OUTPUT ${_texts}/edhost.txt
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${_texts}
                   COMMAND sh -c "'${MOD_SIOM_GROFF}' -man -Tutf8 -P-cbou \"$0\" | sed 's/$/\\r/' >\"$1\""
                           ${PROJECT_SOURCE_DIR}/tools/edhost/edhost.1 ${_texts}/edhost.txt
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/edhost/edhost.1 VERBATIM)
# Each licence as Debian ships it: edhost.exe holds CLI11, nlohmann/json and
# utfcpp; both files hold GCC's runtime and MinGW-w64's (winpthreads among it).
set(_licences
    "${PROJECT_SOURCE_DIR}/packaging/copyright|copyright.txt"
    "/usr/share/doc/libcli11-dev/copyright|licences/CLI11.txt"
    "/usr/share/doc/nlohmann-json3-dev/copyright|licences/nlohmann-json.txt"
    "/usr/share/doc/libutfcpp-dev/copyright|licences/utfcpp.txt"
    "/usr/share/doc/gcc-mingw-w64-base/copyright|licences/gcc-runtime.txt"
    "/usr/share/doc/mingw-w64-common/copyright|licences/mingw-w64.txt")
set(_outputs ${_texts}/edhost.txt)
foreach(_pair IN LISTS _licences)
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _source)
  list(GET _pair 1 _name)
  if(NOT EXISTS ${_source})
    message(STATUS "no Windows zip: ${_source} not found")
    return()
  endif()
  get_filename_component(_folder ${_texts}/${_name} DIRECTORY)
  add_custom_command(OUTPUT ${_texts}/${_name}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
                     COMMAND sh -c "sed 's/$/\\r/' \"$0\" >\"$1\"" ${_source} ${_texts}/${_name}
                     DEPENDS ${_source} VERBATIM)
  list(APPEND _outputs ${_texts}/${_name})
endforeach()
add_custom_target(edhost_windows_texts ALL DEPENDS ${_outputs})

install(TARGETS edhost RUNTIME DESTINATION .)
# The module's import library is for linkers, not for a host that loads it by name.
install(TARGETS MOD_SIOM RUNTIME DESTINATION . ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
install(DIRECTORY ${_texts}/ DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_flavour win32)
else()
  set(_flavour win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME edhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME edhost-${PROJECT_VERSION}-${_flavour})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
