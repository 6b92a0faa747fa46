# Install rules for a lab machine and the Debian package built from them by CPack.

if(NOT VASOREL_WITH_QT)
  return()
endif()

include(GNUInstallDirs)

# One id names the desktop entry, the icon and the metainfo, so the menu, the software centre
# and the window manager all find the same program.
set(VASOREL_APP_ID org.vasorel.Tanque)
set(VASOREL_ICON_SIZES 16 24 32 48 64 128 256)
set(VASOREL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

add_executable(vasorel_drawicons ${VASOREL_PACKAGING_DIR}/drawicons.cpp)
target_link_libraries(vasorel_drawicons PRIVATE vasorel_console)
vasorel_strict(vasorel_drawicons)

set(VASOREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size IN LISTS VASOREL_ICON_SIZES)
  list(APPEND icon_files ${VASOREL_ICON_DIR}/${size}x${size}/apps/${VASOREL_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND vasorel_drawicons ${VASOREL_ICON_DIR} ${VASOREL_APP_ID} ${VASOREL_ICON_SIZES}
  DEPENDS vasorel_drawicons
  COMMENT "Drawing the application icon for the hicolor theme"
  VERBATIM)
add_custom_target(vasorel_icons ALL DEPENDS ${icon_files})

install(TARGETS vasorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VASOREL_PACKAGING_DIR}/${VASOREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VASOREL_PACKAGING_DIR}/${VASOREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The type of the exercises (*.ejercicio.toml), so a double click opens them in the program.
install(FILES ${VASOREL_PACKAGING_DIR}/${VASOREL_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${VASOREL_APP_ID}.xml)
foreach(size IN LISTS VASOREL_ICON_SIZES)
  install(FILES ${VASOREL_ICON_DIR}/${size}x${size}/apps/${VASOREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The exercises that ship: in the package's data folder, and beside the executable of a build
# folder, where the console looks first.
file(GLOB VASOREL_EXERCISE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ejercicios/*.toml)
install(FILES ${VASOREL_EXERCISE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/vasorel/ejercicios)
foreach(exercise IN LISTS VASOREL_EXERCISE_FILES)
  get_filename_component(name ${exercise} NAME)
  configure_file(${exercise} ${CMAKE_BINARY_DIR}/ejercicios/${name} COPYONLY)
endforeach()

# A plain `cmake --install` onto the machine brings the desktop's databases up to date, as the
# package's install does through Debian's triggers on these folders (shared-mime-info and
# desktop-file-utils watch them); a staged install (DESTDIR, as CPack makes one) leaves them be.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(VASOREL_UPDATE_MIME update-mime-database)
    find_program(VASOREL_UPDATE_DESKTOP update-desktop-database)
    if(VASOREL_UPDATE_MIME)
      execute_process(COMMAND ${VASOREL_UPDATE_MIME} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(VASOREL_UPDATE_DESKTOP)
      execute_process(COMMAND ${VASOREL_UPDATE_DESKTOP} "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vasorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vasorel")
set(VASOREL_PACKAGE_CONTACT "Vasorel developers" CACHE STRING
    "Maintainer field of the Debian package, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT "${VASOREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tank level control loop training simulator")
set(CPACK_PACKAGE_DESCRIPTION
    "A real-time simulator of a tank level control loop for control-engineering students, "
    "worked from a Spanish-language operator console: manual and PID control, Ziegler-Nichols "
    "tuning, trend, live P&ID diagram and CSV sample logs.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The libraries come from the binary; Qt's window-system plugins, its Spanish translations and
# the console's Tahoma font are loaded at run time, so no library scan can see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, qt6-qpa-plugins, qt6-translations-l10n")
# Their triggers update the MIME and desktop databases when the package's files land.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
include(CPack)
