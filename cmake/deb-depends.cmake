# The Debian package's Depends, worked out when cpack runs (included from the
# CPACK_PROJECT_CONFIG_FILE that cmake/install.cmake writes, with
# QUOX_DEB_BINARY the built program): one package for each shared library the
# binary names (NEEDED), by Debian's naming of library packages, and libc6 at
# least the newest GLIBC_ symbol version it asks for. Without objdump, the
# libraries of the normal build.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(QUOX_OBJDUMP objdump)
set(dump "")
if(QUOX_OBJDUMP)
  execute_process(COMMAND ${QUOX_OBJDUMP} -p ${QUOX_DEB_BINARY}
    OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${QUOX_DEB_BINARY} failed; build the program first")
  endif()
endif()
if(dump STREQUAL "")
  message(WARNING "objdump not found: Depends taken as libc6, libtinfo6")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6")
  return()
endif()

set(packages "")
string(REGEX MATCHALL "NEEDED +[^ \t\r\n]+" needed "${dump}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "^NEEDED +" "" soname "${entry}")
  if(soname MATCHES "^(ld-linux[^/]*|libc|libm|libdl|libpthread|librt|libutil|libresolv)\\.so")
    set(package libc6)
  elseif(soname MATCHES "^lib(.+)\\.so\\.([0-9.]+)$")
    # libfoo.so.N is in libfooN, libfoo2.so.N in libfoo2-N; "_" becomes "-".
    set(base "${CMAKE_MATCH_1}")
    set(abi "${CMAKE_MATCH_2}")
    if(base MATCHES "[0-9]$")
      set(package "lib${base}-${abi}")
    else()
      set(package "lib${base}${abi}")
    endif()
    string(REPLACE "_" "-" package "${package}")
    string(TOLOWER "${package}" package)
  else()
    message(FATAL_ERROR "no Debian package known for the library ${soname}")
  endif()
  list(APPEND packages ${package})
endforeach()
# A program with the terminfo library linked in still reads the terminal
# database.
list(FIND packages libtinfo6 tinfo_at)
if(tinfo_at EQUAL -1)
  list(APPEND packages ncurses-base)
endif()
list(REMOVE_DUPLICATES packages)
list(SORT packages)

set(glibc "")
string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" versions "${dump}")
foreach(version IN LISTS versions)
  string(REPLACE "GLIBC_" "" version "${version}")
  if(glibc STREQUAL "" OR version VERSION_GREATER glibc)
    set(glibc "${version}")
  endif()
endforeach()

set(depends "")
foreach(package IN LISTS packages)
  if(package STREQUAL "libc6" AND NOT glibc STREQUAL "")
    set(package "libc6 (>= ${glibc})")
  endif()
  list(APPEND depends "${package}")
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
