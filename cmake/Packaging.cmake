# edhost installed as a tool of the system: the program, the module it loads,
# its manual page, its bash and zsh completion and its Debian documents, by
# `cmake --install` and, the same files, as a Debian package by `cpack -G DEB`.
# On Windows, a zip of one folder instead (cmake/PackagingWindows.cmake).
if(NOT TARGET edhost)
  return()
endif()
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  return()
endif()
include(GNUInstallDirs)

# The module is edhost's own file, in a folder named after the package. The
# folder sits under Debian's multiarch library folder under any prefix, so that
# one path relative to the installed edhost finds it in the package (/usr) and
# in any other prefix alike.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(_module_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/edhost)
else()
  set(_module_dir ${CMAKE_INSTALL_LIBDIR}/edhost)
endif()
set(MOD_SIOM_INSTALL_MODULE_DIR ${_module_dir} CACHE STRING
    "Folder of the installed module, relative to the installation prefix")
if(IS_ABSOLUTE "${MOD_SIOM_INSTALL_MODULE_DIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "MOD_SIOM_INSTALL_MODULE_DIR and CMAKE_INSTALL_BINDIR must be relative "
                      "to the prefix: edhost finds its module relative to itself")
endif()
file(RELATIVE_PATH _module_from_edhost /${CMAKE_INSTALL_BINDIR}
     /${MOD_SIOM_INSTALL_MODULE_DIR}/MOD_SIOM.w32)
target_compile_definitions(edhost_services PRIVATE EDHOST_INSTALLED_MODULE="${_module_from_edhost}")

# The manual page and the changelog compressed as Debian has them (-n: no
# time stamp, so that a rebuild gives the same bytes), the completion scripts
# written by the built edhost itself.
set(_manual ${PROJECT_BINARY_DIR}/edhost.1.gz)
set(_changelog ${PROJECT_BINARY_DIR}/changelog.gz)
set(_completion ${PROJECT_BINARY_DIR}/edhost.bash)
set(_zsh_completion ${PROJECT_BINARY_DIR}/_edhost)
foreach(_pair IN ITEMS "tools/edhost/edhost.1|${_manual}" "packaging/changelog|${_changelog}")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _source)
  list(GET _pair 1 _compressed)
  add_custom_command(OUTPUT ${_compressed}
                     COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/${_source}' >'${_compressed}'"
                     DEPENDS ${PROJECT_SOURCE_DIR}/${_source} VERBATIM)
endforeach()
foreach(_pair IN ITEMS "bash|${_completion}" "zsh|${_zsh_completion}")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _shell)
  list(GET _pair 1 _script)
  add_custom_command(OUTPUT ${_script}
                     COMMAND sh -c "'$<TARGET_FILE:edhost>' completion ${_shell} >'${_script}'"
                     DEPENDS edhost VERBATIM)
endforeach()
add_custom_target(edhost_install_files ALL
                  DEPENDS ${_manual} ${_changelog} ${_completion} ${_zsh_completion})

# Folders as Debian has them, whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/edhost)
install(TARGETS edhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS MOD_SIOM LIBRARY DESTINATION ${MOD_SIOM_INSTALL_MODULE_DIR})
install(FILES ${_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_completion} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME edhost)
install(FILES ${_zsh_completion} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
install(FILES packaging/copyright ${_changelog} DESTINATION ${_doc_dir})

# The Debian package. Its dependencies are computed by dpkg-shlibdeps from the
# libraries the installed files link; the attestation key stays the build
# setting MOD_SIOM_ATTESTATION_KEY, built into the packaged module.
set(MOD_SIOM_PACKAGE_MAINTAINER "MOD_SIOM developers <mod-siom@example.invalid>" CACHE STRING
    "Maintainer field of the Debian package: name <address>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME edhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "MODBUS SIO Master editor driver module and its command-line host")
set(CPACK_PACKAGE_DESCRIPTION
    "edhost loads the MODBUS SIO Master driver module MOD_SIOM.w32 the way an\n"
    "operator-panel screen editor does and puts the editor's questions to it:\n"
    "address texts such as 400001 or 400001,05 both ways, device maps, port and\n"
    "node settings texts, tag lists, and old projects carried over.\n"
    "\n"
    "With a serial adapter it is also a Modbus RTU master for the bench: it\n"
    "reads and writes a slave with the editor's own address texts, settings\n"
    "texts and tag lists.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MOD_SIOM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
