# Install layout and the Debian package.
#
# Everything the tool needs lies below one prefix, /opt/vardocket unless the
# builder chooses another:
#   bin/vardocket, bin/vardocket-import, bin/vardocket-encode
#   bin/vardocket.ini                  the settings file, which the tool only
#                                      ever looks for beside its real path
#   share/vardocket/schema/*.sql       DOCUMENTS_MNG for each database
#   share/man/man1/*.1[.gz]            vardocket(1), vardocket-import(1), vardocket-encode(1)
# so `cmake --install <build> --prefix <folder>` yields a complete, movable
# installation. What a Debian user expects outside that prefix (the commands in
# /usr/bin, the manual pages on man's path, /var/lib/vardocket for the example
# SQLite database, /var/log/vardocket and its rotation in /etc/logrotate.d for
# the audit log) goes into the component vardocket_system. It is left out of
# a plain `cmake --install`, so installing into a staging folder never touches
# system folders, and only the package brings it along, where dpkg owns it and
# takes it away again on removal.

set(VARDOCKET_PACKAGE_PREFIX "/opt/vardocket" CACHE PATH
    "Installation prefix inside the Debian package; also the default of CMAKE_INSTALL_PREFIX")
set(VARDOCKET_PACKAGE_CONTACT "Vardocket maintainers <maintainers@vardocket.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${VARDOCKET_PACKAGE_PREFIX}" CACHE PATH "Install path prefix" FORCE)
endif()

# The example settings file, beside the executables: a fresh installation
# works against the SQLite database that the package prepares.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/vardocket.ini" DESTINATION bin)

# The schema scripts are applied once by an administrator (the tool creates no
# table); every database that has a script gets it installed.
file(GLOB VARDOCKET_SCHEMA_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/schema/*.sql")
install(FILES ${VARDOCKET_SCHEMA_FILES} DESTINATION share/vardocket/schema)

if(NOT UNIX)
  return()
endif()

# Manual pages, compressed as Debian ships them when gzip is at hand.
set(VARDOCKET_MAN_PAGES vardocket.1 vardocket-import.1 vardocket-encode.1)
set(VARDOCKET_MAN_OUTPUTS)
find_program(VARDOCKET_GZIP gzip)
foreach(page IN LISTS VARDOCKET_MAN_PAGES)
  set(source "${PROJECT_SOURCE_DIR}/man/${page}")
  if(VARDOCKET_GZIP)
    set(output "${PROJECT_BINARY_DIR}/man/${page}.gz")
    # -n keeps name and time stamp out of the archive, so the page is
    # byte-for-byte the same in every build of one source.
    add_custom_command(OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
      COMMAND "${VARDOCKET_GZIP}" -9 -n -c "${source}" > "${output}"
      DEPENDS "${source}"
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
  else()
    set(output "${source}")
  endif()
  list(APPEND VARDOCKET_MAN_OUTPUTS "${output}")
endforeach()
add_custom_target(vardocket_man_pages ALL DEPENDS ${VARDOCKET_MAN_OUTPUTS})
install(FILES ${VARDOCKET_MAN_OUTPUTS} DESTINATION share/man/man1)

# The links that put the tool on the system's search paths. They are made at
# configure time, pointing into the package's prefix; `install(FILES)` copies
# a link as a link.
set(links "${PROJECT_BINARY_DIR}/packaging/links")
file(MAKE_DIRECTORY "${links}/bin" "${links}/man1")
set(VARDOCKET_LINKED_COMMANDS)
foreach(command vardocket vardocket-import vardocket-encode)
  file(CREATE_LINK "${VARDOCKET_PACKAGE_PREFIX}/bin/${command}" "${links}/bin/${command}" SYMBOLIC)
  list(APPEND VARDOCKET_LINKED_COMMANDS "${links}/bin/${command}")
endforeach()
set(VARDOCKET_LINKED_MAN_PAGES)
foreach(output IN LISTS VARDOCKET_MAN_OUTPUTS)
  get_filename_component(name "${output}" NAME)
  file(CREATE_LINK "${VARDOCKET_PACKAGE_PREFIX}/share/man/man1/${name}" "${links}/man1/${name}" SYMBOLIC)
  list(APPEND VARDOCKET_LINKED_MAN_PAGES "${links}/man1/${name}")
endforeach()
install(FILES ${VARDOCKET_LINKED_COMMANDS} DESTINATION /usr/bin
        COMPONENT vardocket_system EXCLUDE_FROM_ALL)
install(FILES ${VARDOCKET_LINKED_MAN_PAGES} DESTINATION /usr/share/man/man1
        COMPONENT vardocket_system EXCLUDE_FROM_ALL)
install(DIRECTORY DESTINATION /var/lib/vardocket
        COMPONENT vardocket_system EXCLUDE_FROM_ALL)
# The audit log's folder (off until LogFile names a file there) and its
# rotation, a conffile like the settings file.
install(DIRECTORY DESTINATION /var/log/vardocket
        COMPONENT vardocket_system EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/logrotate" DESTINATION /etc/logrotate.d
        RENAME vardocket COMPONENT vardocket_system EXCLUDE_FROM_ALL)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardocket)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VARDOCKET_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "register files attached to business documents in an ERP database")
set(CPACK_PACKAGE_DESCRIPTION
    "Vardocket is called by a business application with a firm code, a document type,\n"
    "a document number and a file name. It records the attached file in the table\n"
    "DOCUMENTS_MNG of the business database through ODBC, takes such a record back\n"
    "with /rollback, or tests the database connection. The connection string lives\n"
    "in a settings file beside the executable.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# Absolute destinations (the vardocket_system component) need an installation
# into DESTDIR, with the prefix as it will be on the target machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "${VARDOCKET_PACKAGE_PREFIX}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${VARDOCKET_PACKAGE_PREFIX}")
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};vardocket_system;/")
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_PACKAGE_NAME vardocket)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# unixodbc brings the driver manager and its tools (isql, odbcinst) that an
# administrator needs to try a connection string; the libraries the binaries
# link come from dpkg-shlibdeps where it is installed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc")
find_program(VARDOCKET_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VARDOCKET_FILE_COMMAND file)
if(VARDOCKET_DPKG_SHLIBDEPS AND VARDOCKET_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libodbc2, libstdc++6, libgcc-s1, libc6")
  # The import writes a PostgreSQL database's batches through libpq's COPY.
  if(TARGET vardocket_libpq)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libodbcinst2, libpq5")
  endif()
  # The import writes an SQLite file's batches through the SQLite library.
  if(TARGET vardocket_sqlite_library)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsqlite3-0")
  endif()
endif()
# One ODBC driver is needed; SQLite first, as the example settings use it, and
# sqlite3 so that the package can prepare that database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc | odbc-mariadb | odbc-postgresql, sqlite3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-mariadb, odbc-postgresql, zenity | kdialog | x11-utils, logrotate, jq")

# The settings file is a conffile: dpkg keeps an administrator's edits on
# upgrade and on removal, and deletes the file only on purge.
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/conffiles.in"
               "${PROJECT_BINARY_DIR}/packaging/debian/conffiles" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/postinst.in"
               "${PROJECT_BINARY_DIR}/packaging/debian/postinst" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/postrm.in"
               "${PROJECT_BINARY_DIR}/packaging/debian/postrm" @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_BINARY_DIR}/packaging/debian/conffiles"
    "${PROJECT_BINARY_DIR}/packaging/debian/postinst"
    "${PROJECT_BINARY_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
