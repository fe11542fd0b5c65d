# Windows files checked with objdump.

# objdump's dump of a PE file (a module or a program) in `out`, once it is
# checked to be of the expected format and to import no MinGW runtime DLL.
function(pe_standalone_dump objdump file format out)
  execute_process(COMMAND ${objdump} -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${file}")
  endif()
  if(NOT dump MATCHES "file format ${format}\n")
    message(FATAL_ERROR "${file} is not of the format ${format}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    if(import MATCHES "lib(stdc\\+\\+|gcc_s|winpthread)[^ ]*\\.dll")
      message(FATAL_ERROR "${file} needs a runtime DLL beside it: ${import}")
    endif()
  endforeach()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

# Reads a Windows DLL's export table with objdump: the names, demangled, one a
# line, as `nm -D -C` lists an ELF module's. Fails when the file is not of the
# expected format or when it imports a MinGW runtime DLL, since the module must
# load on a machine that has none of them.
function(pe_exported_symbols objdump cxxfilt module format out)
  pe_standalone_dump(${objdump} "${module}" ${format} dump)

  # The name table follows its heading, one "[ordinal] name" a line, up to a blank line.
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${module} has no export table")
  endif()
  string(SUBSTRING "${dump}" ${start} -1 table)
  # Plain text, not lists: the brackets would keep CMake from splitting them.
  string(REGEX MATCH "Table\n([^\n]+\n)+" table "${table}")
  string(REGEX REPLACE "^Table\n" "" table "${table}")
  string(REGEX REPLACE "\t\\[ *[0-9]+\\] " "" names "${table}")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/pe_export_names.txt" "${names}")
  # -n: export names carry no leading underscore, even where the symbols do (i686).
  execute_process(COMMAND ${cxxfilt} -n INPUT_FILE "${CMAKE_CURRENT_BINARY_DIR}/pe_export_names.txt"
                  OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "c++filt failed")
  endif()
  set(${out} "${demangled}" PARENT_SCOPE)
endfunction()
