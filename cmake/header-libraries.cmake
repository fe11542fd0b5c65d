# edhost's header-only libraries for a cross build: Debian packages them for
# the build machine only, and -I/usr/include would put glibc's headers before
# MinGW's. A folder in the build tree holds links to their headers alone, and
# the targets their packages would define point at it.
function(mod_siom_header_libraries)
  set(folder ${CMAKE_BINARY_DIR}/header-libraries)
  # The folder or file under /usr/include each library is included by, and its target.
  set(CLI11_headers CLI)
  set(nlohmann_json_headers nlohmann)
  set(utf8cpp_headers utf8cpp/utf8.h utf8cpp/utf8)
  foreach(library IN ITEMS CLI11 nlohmann_json utf8cpp)
    set(found TRUE)
    foreach(header IN LISTS ${library}_headers)
      get_filename_component(name ${header} NAME)
      if(NOT EXISTS /usr/include/${header})
        set(found FALSE)
      else()
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK /usr/include/${header} ${folder}/${name} SYMBOLIC)
      endif()
    endforeach()
    set(${library}_FOUND ${found} PARENT_SCOPE)
  endforeach()
  if(NOT EXISTS ${folder})
    return()
  endif()
  # Imported, so that their headers count as the system's: our warnings do not apply to them.
  foreach(target IN ITEMS CLI11::CLI11 nlohmann_json::nlohmann_json utf8cpp)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder})
  endforeach()
endfunction()
