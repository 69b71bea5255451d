# What `cmake --install` puts in place, and the packages CPack makes of it:
# on Linux a .deb for each program (the command line needs no Qt, so a
# server does not get it with the desktop program), on Windows a zip of the
# program with a short text on its use.
#
# The rules are taken at the end of the top-level directory, so they see
# every program target wherever it is added. The desktop program's own
# install rule names no component and so lands in "quillmere" (the default
# set in the top-level CMakeLists.txt), with the files below that belong to
# it; they are installed only when that program is part of the build.
include(GNUInstallDirs)

set(QM_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# The release date of the version in project(), for the man pages and the
# AppStream release entry.
set(QM_RELEASE_DATE 2026-12-16)
set(QM_APP_ID org.quillmere.quillmere)
set(QM_CONTACT "Quillmere maintainers <maintainers@quillmere.invalid>")
# Where docs/screenshots/ is published on the web, for the AppStream
# metadata's screenshot; the project has no address yet, so by default the
# metadata names no screenshot.
set(QM_SCREENSHOT_BASE_URL "" CACHE STRING "web address of docs/screenshots/ (https://...)")

# The licence's permission paragraphs, as the License: stanza of a
# machine-readable copyright file spells them: each line indented by one
# space, an empty line as " .". The copyright line above them has a field
# of its own there.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QM_LICENSE_TEXT)
string(FIND "${QM_LICENSE_TEXT}" "Permission is hereby granted" start)
string(SUBSTRING "${QM_LICENSE_TEXT}" ${start} -1 QM_LICENSE_PARAGRAPHS)
string(STRIP "${QM_LICENSE_PARAGRAPHS}" QM_LICENSE_PARAGRAPHS)
string(REPLACE "\n\n" "\n.\n" QM_LICENSE_PARAGRAPHS "${QM_LICENSE_PARAGRAPHS}")
string(REPLACE "\n" "\n " QM_LICENSE_PARAGRAPHS " ${QM_LICENSE_PARAGRAPHS}")
unset(start)

# A hand-written page, given its version and date, compressed as Debian
# ships man pages.
function(qm_man_page name component)
  set(page ${CMAKE_BINARY_DIR}/packaging/man/${name}.1)
  configure_file(${QM_PACKAGING_DIR}/man/${name}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -k -f ${page}
    DEPENDS ${page}
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# A stripped binary still carries the compiler's .comment section, which a
# package has no use for. Taken after the program's own install rule.
function(qm_drop_comment target component)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

# What Debian wants in every package's documentation directory: the
# copyright file in the machine-readable form, and the changelog, named
# changelog.gz since the package is native (its version has no Debian
# revision: the packages are made here, from this tree).
function(qm_package_docs package component)
  set(doc ${CMAKE_BINARY_DIR}/packaging/doc)
  if(NOT TARGET qm_package_docs)
    configure_file(${QM_PACKAGING_DIR}/debian/copyright.in ${doc}/copyright @ONLY)
    configure_file(${QM_PACKAGING_DIR}/debian/changelog ${doc}/changelog COPYONLY)
    add_custom_command(OUTPUT ${doc}/changelog.gz
      COMMAND gzip -9 -n -k -f ${doc}/changelog
      DEPENDS ${doc}/changelog
      VERBATIM)
    add_custom_target(qm_package_docs ALL DEPENDS ${doc}/changelog.gz)
  endif()
  install(FILES ${doc}/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# The command line's service template, for the system manager or the user
# manager (MANAGER is "system" or "user"). One source serves both; only
# what a user manager cannot do, or names differently, differs.
function(qm_service_unit manager)
  set(QM_UNIT_MANAGER "${manager} manager")
  if(manager STREQUAL "system")
    set(QM_UNIT_CONF "/etc/quillmere-collect/NAME.conf")
    # A tree or result on a network file system is there only after the
    # remote mounts.
    set(QM_UNIT_AFTER "After=local-fs.target remote-fs.target")
    set(QM_UNIT_SYSTEM_SANDBOX [[
# Root reads every file of the tree and writes into any result directory;
# CAP_FOWNER lets it replace another user's file in a sticky directory
# such as /tmp. It needs nothing else of root's.
CapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_FOWNER
# Network file systems are the kernel's business, not the service's.
PrivateNetwork=yes
ProtectKernelTunables=yes
ProtectKernelModules=yes
ProtectKernelLogs=yes
ProtectControlGroups=yes
ProtectClock=yes
ProtectHostname=yes
]])
    set(QM_UNIT_WANTED_BY multi-user.target)
  else()
    set(QM_UNIT_CONF "~/.config/quillmere-collect/NAME.conf")
    set(QM_UNIT_AFTER "# A user manager starts when the system's mounts are up.")
    set(QM_UNIT_SYSTEM_SANDBOX [[
# The capability set, the private network and the kernel protections of
# the system unit would need a user namespace here, which not every system
# grants; the rest above is seccomp alone and works in any user manager.
]])
    set(QM_UNIT_WANTED_BY default.target)
  endif()
  set(unit ${CMAKE_BINARY_DIR}/packaging/systemd/${manager}/quillmere-collect@.service)
  configure_file(${QM_PACKAGING_DIR}/systemd/quillmere-collect@.service.in ${unit} @ONLY)
  install(FILES ${unit} DESTINATION lib/systemd/${manager} COMPONENT collect)
endfunction()

# The shell completions, each where its shell looks for it: bash-completion
# loads a command's file by the command's name, zsh's compinit takes every
# _NAME on its fpath, fish loads NAME.fish when NAME is completed. They are
# laid out in the build tree as they are installed (packaging/share), so
# that the tests complete with them as a user's shell finds them.
function(qm_completion source directory name component)
  set(staged ${CMAKE_BINARY_DIR}/packaging/share/${directory}/${name})
  configure_file(${QM_PACKAGING_DIR}/completions/${source} ${staged} COPYONLY)
  install(FILES ${staged} DESTINATION ${CMAKE_INSTALL_DATADIR}/${directory} COMPONENT ${component})
endfunction()

function(qm_install_linux)
  install(TARGETS quillmere-collect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT collect)
  qm_completion(quillmere-collect.bash bash-completion/completions quillmere-collect collect)
  qm_completion(_quillmere-collect zsh/vendor-completions _quillmere-collect collect)
  qm_completion(quillmere-collect.fish fish/vendor_completions.d quillmere-collect.fish collect)
  qm_drop_comment(quillmere-collect collect)
  # The command's Japanese messages, where gettext looks for them: the
  # program finds them from its own place, ../share/locale from bin.
  get_target_property(catalogue quillmere-collect QM_CATALOGUES)
  install(FILES ${catalogue} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/ja/LC_MESSAGES COMPONENT collect)
  qm_man_page(quillmere-collect collect)
  qm_package_docs(quillmere-collect collect)
  qm_service_unit(system)
  qm_service_unit(user)
  install(FILES ${QM_PACKAGING_DIR}/systemd/example.conf
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmere-collect/examples COMPONENT collect)

  # Made in every build, so that it can be validated without the program.
  set(QM_METAINFO_OUT ${CMAKE_BINARY_DIR}/packaging/${QM_APP_ID}.metainfo.xml)
  set(QM_VERSION ${PROJECT_VERSION})
  set(QM_SCREENSHOTS_DIR ${PROJECT_SOURCE_DIR}/docs/screenshots)
  include(${QM_PACKAGING_DIR}/linux/MetaInfo.cmake)
  if(TARGET quillmere)
    qm_completion(quillmere.bash bash-completion/completions quillmere quillmere)
    qm_man_page(quillmere quillmere)
    qm_drop_comment(quillmere quillmere)
    qm_package_docs(quillmere quillmere)
    install(FILES ${QM_PACKAGING_DIR}/linux/${QM_APP_ID}.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quillmere)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${QM_APP_ID}.metainfo.xml
      DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quillmere)
    # The icon at the sizes launchers and software centres ask for, and
    # scalable, all made by res/icon/make-icon.py from its pixel grids.
    foreach(size 16 24 32 48 64 128 256)
      install(FILES ${PROJECT_SOURCE_DIR}/res/icon/Quillmere-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME quillmere.png COMPONENT quillmere)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/res/icon/Quillmere.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
      RENAME quillmere.svg COMPONENT quillmere)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies come from the binaries, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The first line of each description is its package's summary.
  set(CPACK_DEBIAN_COLLECT_PACKAGE_NAME quillmere-collect)
  set(CPACK_DEBIAN_COLLECT_DESCRIPTION
"collect the files written in a directory tree, from a shell
quillmere-collect watches one directory tree and copies every file written
in it since it started (or since a given time) into a second directory,
flat, under the file's bare name. It serves shells, scripts and servers:
one line per pass on standard output, errors on standard error, a signal to
stop, and --once to collect once, such as everything a build wrote since
09:30. A systemd unit template runs it as a system or a user service, one
instance for each tree.")
  set(CPACK_DEBIAN_QUILLMERE_PACKAGE_NAME quillmere)
  set(CPACK_DEBIAN_QUILLMERE_PACKAGE_SECTION x11)
  # Qt's own texts (the folder picker's, the message boxes' buttons) in the
  # locale's language; the libraries dpkg-shlibdeps finds are added to it.
  set(CPACK_DEBIAN_QUILLMERE_PACKAGE_DEPENDS qt6-translations-l10n)
  set(CPACK_DEBIAN_QUILLMERE_DESCRIPTION
"collect the files written in a directory tree, in a small window
Quillmere watches one directory tree and copies every file written in it
since the program started into a second directory, flat, under the file's
bare name. Both directories are chosen in its window; a result directory
inside the watched tree is refused.")
  set(CPACK_PACKAGE_FILE_NAME "Quillmere-${PROJECT_VERSION}-linux")
  qm_cpack()
endfunction()

function(qm_install_windows)
  if(TARGET Quillmere)
    install(TARGETS Quillmere RUNTIME DESTINATION . COMPONENT quillmere)
  endif()
  # Notepad of the systems the program is made for wants CRLF.
  configure_file(${QM_PACKAGING_DIR}/windows/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
    DESTINATION . COMPONENT quillmere)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "Quillmere-${PROJECT_VERSION}-win32")
  else()
    set(CPACK_PACKAGE_FILE_NAME "Quillmere-${PROJECT_VERSION}-win64")
  endif()
  qm_cpack()
endfunction()

# The settings both platforms share; called from the functions above, whose
# CPACK_ variables it sees.
macro(qm_cpack)
  set(CPACK_PACKAGE_NAME quillmere)
  set(CPACK_PACKAGE_VENDOR Quillmere)
  set(CPACK_PACKAGE_CONTACT "${QM_CONTACT}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_IGNORE_FILES "/build/;/dist/;/\\\\.git/")
  include(CPack)
endmacro()

function(qm_packaging)
  if(WIN32)
    qm_install_windows()
  else()
    qm_install_linux()
  endif()
endfunction()
cmake_language(DEFER CALL qm_packaging)
