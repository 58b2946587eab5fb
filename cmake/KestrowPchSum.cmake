# cmake -DCOMPILER=<c++> -DARGS=<flag|flag|...> -DHEADER=<cmake_pch.hxx> -DFLAGS_FILE=<file>
#       -DOUT=<precompiled header>.sum -P KestrowPchSum.cmake
#
# Writes the checksum ccache hashes in place of a precompiled header (its
# pch_external_checksum setting). A precompiled header is not the same file twice: the compiler
# writes memory addresses and the build folder's paths into it, so every build folder, and
# every rebuild, would miss the cache for each source using it. The checksum is made of what
# the header is built from instead: the compile flags, the header list and the content of
# every header it pulls in. The header list, which lives in the build folder, counts by content
# only, so build folders of different clones give the same checksum.
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${COMPILER} ${ARGS} -x c++-header -M ${HEADER}
                OUTPUT_VARIABLE deps RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the headers of ${HEADER} failed: ${err}")
endif()
string(REGEX REPLACE "\\\\\n" " " deps "${deps}")
string(REGEX REPLACE "^[^:]*:" "" deps "${deps}")
separate_arguments(deps UNIX_COMMAND "${deps}")
list(REMOVE_DUPLICATES deps)
list(SORT deps)

file(READ ${FLAGS_FILE} summary)
string(APPEND summary "\n${ARGS}\n")
foreach(dep ${deps})
  file(SHA256 ${dep} hash)
  if(dep STREQUAL HEADER)
    set(dep "<header>")
  endif()
  string(APPEND summary "${dep} ${hash}\n")
endforeach()
string(SHA256 sum "${summary}")

file(WRITE ${OUT} "${sum}\n")
