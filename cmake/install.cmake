# What `cmake --install` puts where, and the Debian package made of it
# (cpack, make package). Included from the top-level CMakeLists.txt after the
# quoxcfg target.
include(GNUInstallDirs)

# Installing and packaging take the tree as it is built: `make install` and
# `make package` at the top build first, and the package test (run by ctest
# beside the tests that run the program) never relinks the binary under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS quoxcfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What an install takes from the build, built alone (make install): the
# program and, further down, its compressed manual page.
add_custom_target(quoxcfg_installed DEPENDS quoxcfg)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where bash-completion loads a command's completion from when it is first
# completed (also below /usr/local, through XDG_DATA_DIRS).
install(FILES ${PROJECT_SOURCE_DIR}/completion/quoxcfg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The manual page and the change log, compressed as Debian wants them (gzip
# -9n: no name, no time stamp, so the same text gives the same bytes); man
# and zless read them as they are.
find_program(GZIP_PROGRAM gzip)
function(quox_install_compressed source name destination)
  if(NOT GZIP_PROGRAM)
    install(FILES ${source} DESTINATION ${destination})
    return()
  endif()
  set(work ${PROJECT_BINARY_DIR}/compressed)
  add_custom_command(OUTPUT ${work}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${work}/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${work}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(quoxcfg_${name}_gz ALL DEPENDS ${work}/${name}.gz)
  add_dependencies(quoxcfg_installed quoxcfg_${name}_gz)
  install(FILES ${work}/${name}.gz DESTINATION ${destination})
endfunction()
quox_install_compressed(${PROJECT_SOURCE_DIR}/docs/quoxcfg.1 quoxcfg.1 ${CMAKE_INSTALL_MANDIR}/man1)
# A native package (a version without a Debian revision) has this one log.
quox_install_compressed(${PROJECT_SOURCE_DIR}/docs/changelog changelog ${CMAKE_INSTALL_DOCDIR})

# The Debian package: quoxcfg_<version>_<arch>.deb, installing to /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quoxcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The copyright holder, as the project's history names its authors.
set(CPACK_PACKAGE_CONTACT
  "Seed 2dbe589f maintainers <maintainers@users.noreply.c-seed-2dbe589f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "install The Zembrel into LORD's in-game module list, or take it out again")
set(CPACK_PACKAGE_DESCRIPTION
  "quoxcfg is the configuration program of The Zembrel, an in-game module of
the BBS door game LORD, ported from DOS to a Linux terminal. It shows the
DOS original's coloured 80x25 menu, or runs its install, uninstall and
status commands from the command line, and edits LORD's 3RDPARTY.DAT,
MAINT.BAT, LOGNOW.TXT and Bar.txt and the launcher QUOX.BAT byte for byte
as the original did, on the host directories that DOSBox mounts as the
game's drives.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# An administration tool of a game, not a game itself.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

# The architecture as dpkg names it; without dpkg, from the processor.
find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
    OUTPUT_VARIABLE QUOX_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT QUOX_DEB_ARCH)
  set(QUOX_DEB_ARCH_x86_64 amd64)
  set(QUOX_DEB_ARCH_aarch64 arm64)
  set(QUOX_DEB_ARCH_armv7l armhf)
  set(QUOX_DEB_ARCH_i686 i386)
  set(QUOX_DEB_ARCH_ppc64le ppc64el)
  set(QUOX_DEB_ARCH_riscv64 riscv64)
  set(QUOX_DEB_ARCH_s390x s390x)
  set(QUOX_DEB_ARCH ${QUOX_DEB_ARCH_${CMAKE_SYSTEM_PROCESSOR}})
endif()
if(QUOX_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUOX_DEB_ARCH})
endif()

# Depends: worked out when cpack runs, from the libraries the built binary
# names (dpkg-shlibdeps is in dpkg-dev, which need not be installed).
set(QUOX_DEB_BINARY $<TARGET_FILE:quoxcfg>)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
  CONTENT "set(QUOX_DEB_BINARY \"${QUOX_DEB_BINARY}\")\ninclude(\"${PROJECT_SOURCE_DIR}/cmake/deb-depends.cmake\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
include(CPack)
