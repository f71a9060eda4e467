# Installation, laid out like any terminal game: the program in the games
# folder, its manual page in section 6, in English and in Turkish, compressed
# as distributions ship it, the catalogue of its help in Turkish, and what a
# desktop needs to list it: a menu entry that starts it in a terminal, its
# icon, and the metadata that software centres show.
#
#   cmake --install build/default --prefix /usr/local
#   DESTDIR=pkgroot cmake --install build/default --prefix /usr

include(GNUInstallDirs)

# GNUInstallDirs knows no games folder; this one follows its conventions:
# relative to the prefix unless given as an absolute path.
set(CMAKE_INSTALL_GAMESDIR "games" CACHE PATH "Games executables (games)")
option(TILKICANO_INSTALL_TO_BIN "Install the program in the bin folder instead of the games folder" OFF)
option(TILKICANO_COMPRESS_MANPAGE "Install the manual page compressed with gzip -9n (when gzip is found)" ON)

if(TILKICANO_INSTALL_TO_BIN)
  set(tilkicano_program_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(tilkicano_program_dir ${CMAKE_INSTALL_GAMESDIR})
endif()
set(tilkicano_man_dir ${CMAKE_INSTALL_MANDIR}/man6)
set(tilkicano_man_source ${PROJECT_SOURCE_DIR}/doc/tilkicano.6)
# Translated pages go into a folder of their language, where man looks when
# the locale or -L names it.
set(tilkicano_man_tr_dir ${CMAKE_INSTALL_MANDIR}/tr/man6)
set(tilkicano_man_tr_source ${PROJECT_SOURCE_DIR}/doc/tr/tilkicano.6)
set(tilkicano_locale_dir ${CMAKE_INSTALL_LOCALEDIR})

install(TARGETS tilkicano RUNTIME DESTINATION ${tilkicano_program_dir})

# The program looks for its catalogues from its own folder, so that a prefix
# given at install time holds; with an absolute folder, there.
if(IS_ABSOLUTE ${tilkicano_program_dir} OR IS_ABSOLUTE ${tilkicano_locale_dir})
  set(tilkicano_locale_from_program ${CMAKE_INSTALL_FULL_LOCALEDIR})
else()
  file(RELATIVE_PATH tilkicano_locale_from_program /prefix/${tilkicano_program_dir}
       /prefix/${tilkicano_locale_dir})
endif()
target_compile_definitions(tilkicano_posix PRIVATE
                           TILKICANO_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
                           TILKICANO_LOCALE_FROM_PROGRAM="${tilkicano_locale_from_program}")
foreach(language IN LISTS tilkicano_catalogue_languages)
  install(FILES ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES/tilkicano.mo
          DESTINATION ${tilkicano_locale_dir}/${language}/LC_MESSAGES)
endforeach()

set(tilkicano_man_compressed OFF)
if(TILKICANO_COMPRESS_MANPAGE)
  find_program(TILKICANO_GZIP gzip)
  if(TILKICANO_GZIP)
    set(tilkicano_man_compressed ON)
  else()
    message(STATUS "gzip not found: the manual pages are installed uncompressed")
  endif()
endif()

# One manual page, from its source into its folder; `copy` names the copy
# in the build tree, which gzip compresses in place.
function(tilkicano_install_manpage source destination copy)
  if(NOT tilkicano_man_compressed)
    install(FILES ${source} DESTINATION ${destination})
    return()
  endif()
  # -n leaves out the file name and time stamp, so that the same page always
  # gives the same bytes.
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TILKICANO_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${source}"
    VERBATIM)
  install(FILES ${copy}.gz DESTINATION ${destination})
  set_property(GLOBAL APPEND PROPERTY tilkicano_compressed_pages ${copy}.gz)
endfunction()

tilkicano_install_manpage(${tilkicano_man_source} ${tilkicano_man_dir}
                          ${PROJECT_BINARY_DIR}/man/tilkicano.6)
tilkicano_install_manpage(${tilkicano_man_tr_source} ${tilkicano_man_tr_dir}
                          ${PROJECT_BINARY_DIR}/man/tr/tilkicano.6)
if(tilkicano_man_compressed)
  get_property(tilkicano_compressed_pages GLOBAL PROPERTY tilkicano_compressed_pages)
  add_custom_target(tilkicano_manpage ALL DEPENDS ${tilkicano_compressed_pages})
endif()

# The desktop files go where desktops look for them (the freedesktop.org
# layout); the metadata file is named after the component id it holds.
set(tilkicano_desktop_dir ${CMAKE_INSTALL_DATAROOTDIR}/applications)
set(tilkicano_icon_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
set(tilkicano_metainfo_dir ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
set(tilkicano_metainfo_id example.c_seed_27c740a6.tilkicano)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/tilkicano.desktop DESTINATION ${tilkicano_desktop_dir})
install(FILES ${PROJECT_SOURCE_DIR}/desktop/tilkicano.svg DESTINATION ${tilkicano_icon_dir})
install(FILES ${PROJECT_SOURCE_DIR}/desktop/tilkicano.metainfo.xml DESTINATION ${tilkicano_metainfo_dir}
        RENAME ${tilkicano_metainfo_id}.metainfo.xml)

# `sudo cmake --install` writes install_manifest.txt into the build folder,
# which would leave a file there that the user cannot change or remove. The
# build, run by the user, makes the file first; the install then writes into
# the user's own file, which keeps its owner.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/install_manifest.txt
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/install_manifest.txt
  COMMENT "Making the install manifest the user's own file"
  VERBATIM)
add_custom_target(tilkicano_install_manifest ALL DEPENDS ${PROJECT_BINARY_DIR}/install_manifest.txt)

if(BUILD_TESTING)
  find_program(TILKICANO_MAN man)
  set(tilkicano_man_program "")
  if(TILKICANO_MAN)
    set(tilkicano_man_program ${TILKICANO_MAN})
  endif()
  add_test(NAME install
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh
                   ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/install-test
                   $<TARGET_FILE:tilkicano> ${tilkicano_program_dir} ${tilkicano_man_dir} ${tilkicano_man_compressed}
                   ${tilkicano_man_source} ${PROJECT_VERSION} ${CMAKE_INSTALL_DATAROOTDIR} ${tilkicano_metainfo_id}
                   ${tilkicano_man_tr_dir} ${tilkicano_locale_dir} "${tilkicano_catalogue_languages}"
                   "${tilkicano_man_program}")
  # It needs man to render the page, which a package build does not have.
  set_tests_properties(install PROPERTIES LABELS install)
endif()
