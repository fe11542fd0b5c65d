# edhost.exe stands alone: a PE program of the build's format that imports no
# MinGW runtime DLL, so that it runs on a machine that has none of them.
#   cmake -DOBJDUMP=... -DPE_FORMAT=... -DPROGRAM=... -P check_standalone.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/pe_exports.cmake)
pe_standalone_dump("${OBJDUMP}" "${PROGRAM}" "${PE_FORMAT}" dump)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
string(REPLACE "DLL Name: " "" imports "${imports}")
message(STATUS "${PROGRAM} imports ${imports} only")
