# The Debian package's Depends, worked out when cpack runs (included from the
# CPACK_PROJECT_CONFIG_FILE that cmake/install.cmake writes, with
# QUOX_DEB_BINARY the built program): one package for each shared library the
# binary names (NEEDED), by Debian's naming of library packages, each with the
# least version its shlibs file asks for, and libc6 at least the newest GLIBC_
# symbol version it asks for. Without objdump, the libraries of the normal
# build.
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
  message(WARNING "objdump not found: Depends taken as libc6 (>= 2.34), libtinfo6 (>= 6)")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libtinfo6 (>= 6)")
  return()
endif()

# The dependency that the shlibs file of the installed library package gives
# for the library `name` of ABI `abi` ("libtinfo6 (>= 6.3+20220423)"), as
# dpkg-shlibdeps would take it; else (no such file, or an entry without a
# version) `package` at least the installed version's upstream part.
function(quox_versioned_dependency name abi package out)
  file(GLOB shlibs /var/lib/dpkg/info/${package}.shlibs /var/lib/dpkg/info/${package}:*.shlibs)
  # Compared as text: a name such as libstdc++ is no regular expression.
  set(prefix "${name} ${abi} ")
  string(LENGTH "${prefix}" prefix_length)
  foreach(file IN LISTS shlibs)
    file(STRINGS ${file} lines)
    foreach(line IN LISTS lines)
      string(FIND "${line}" "${prefix}" at)
      if(at EQUAL 0)
        string(SUBSTRING "${line}" ${prefix_length} -1 dependency)
        string(STRIP "${dependency}" dependency)
        # An entry without a version leaves it to the symbols file, which
        # is not read here: the installed version stands in.
        if(dependency MATCHES "\\(")
          set(${out} "${dependency}" PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
    OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
  string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
  string(REGEX REPLACE "-[^-]*$" "" version "${version}")
  if(rc EQUAL 0 AND NOT version STREQUAL "")
    set(${out} "${package} (>= ${version})" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no version known for ${package}: install it, or its shlibs file")
  endif()
endfunction()

set(packages "")
set(versioned "")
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
    quox_versioned_dependency("lib${base}" "${abi}" "${package}" dependency)
    list(APPEND versioned "${dependency}")
  else()
    message(FATAL_ERROR "no Debian package known for the library ${soname}")
  endif()
  list(APPEND packages ${package})
endforeach()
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

# The terminal database the terminfo library reads is ncurses-base's, which
# is essential: every Debian system has it, so no package names it.
set(depends "")
list(REMOVE_DUPLICATES versioned)
foreach(package IN LISTS packages)
  if(package STREQUAL "libc6")
    if(glibc STREQUAL "")
      message(FATAL_ERROR "no GLIBC_ symbol version in ${QUOX_DEB_BINARY}")
    endif()
    list(APPEND depends "libc6 (>= ${glibc})")
  endif()
endforeach()
list(APPEND depends ${versioned})
list(SORT depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
