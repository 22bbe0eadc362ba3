# Runs at install time (cmake --install <build> --prefix <folder>): lays out
# the program folder at the prefix. Set by the caller: CUELARK_SOURCE_DIR,
# CUELARK_MKDB (the tool that creates the database from the shipped script).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(res "${CUELARK_SOURCE_DIR}/resources")

file(MAKE_DIRECTORY "${root}/Database" "${root}/Language" "${root}/FormsDesignPosition")

# The program's own files: replaced by each install.
file(INSTALL "${res}/Language/English.ini" DESTINATION "${root}/Language")
file(INSTALL "${res}/FormsDesignPosition/Logo.jpg" DESTINATION "${root}/FormsDesignPosition")

# The user's data: created when missing, never overwritten. The window layout
# files in FormsDesignPosition/ are the user's too and are not touched.
if(EXISTS "${root}/Database/DB.sqlite")
  message(STATUS "Kept: ${root}/Database/DB.sqlite")
else()
  execute_process(COMMAND "${CUELARK_MKDB}" --if-missing "${res}/Database/DB.sql"
                          "${root}/Database/DB.sqlite"
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not create ${root}/Database/DB.sqlite")
  endif()
  message(STATUS "Created: ${root}/Database/DB.sqlite")
endif()
foreach(ini Show.ini System.ini)
  if(EXISTS "${root}/Database/${ini}")
    message(STATUS "Kept: ${root}/Database/${ini}")
  else()
    file(WRITE "${root}/Database/${ini}" "")
    message(STATUS "Created: ${root}/Database/${ini}")
  endif()
endforeach()

# Desktop integration, pointing at this folder's program.
set(CUELARK_EXEC "${CMAKE_INSTALL_PREFIX}/cuelark")
configure_file("${res}/desktop/org.cuelark.Cuelark.desktop.in"
               "${root}/share/applications/org.cuelark.Cuelark.desktop" @ONLY)
configure_file("${res}/desktop/cuelark.service.in"
               "${root}/share/systemd/user/cuelark.service" @ONLY)
message(STATUS "Installing: ${root}/share/applications/org.cuelark.Cuelark.desktop")
message(STATUS "Installing: ${root}/share/systemd/user/cuelark.service")
file(INSTALL "${res}/desktop/org.cuelark.Cuelark.metainfo.xml"
     DESTINATION "${root}/share/metainfo")
file(INSTALL "${res}/desktop/icons/org.cuelark.Cuelark.svg"
     DESTINATION "${root}/share/icons/hicolor/scalable/apps")
foreach(size 48 256)
  file(INSTALL "${res}/desktop/icons/org.cuelark.Cuelark-${size}.png"
       DESTINATION "${root}/share/icons/hicolor/${size}x${size}/apps"
       RENAME org.cuelark.Cuelark.png)
endforeach()
