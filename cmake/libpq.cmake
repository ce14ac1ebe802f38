# libpq for the PostgreSQL backend of the Windows cross-build: Debian
# packages none for MinGW, so it is made from Debian's own PostgreSQL source
# package inside the build tree, as SQLite's amalgamation is. The backend
# loads libpq.dll at run time from the program's own folder, so the build
# needs only its header here, and the DLL beside the programs and tests that
# reach a server.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/made-in-build.cmake)
  set(EXPTYPES_LIBPQ_DIR ${CMAKE_BINARY_DIR}/libpq)
  exptypes_make_in_build("libpq for Windows" libpq-win.sh ${EXPTYPES_LIBPQ_DIR} libpq.dll include/libpq-fe.h)
  set(EXPTYPES_LIBPQ_INCLUDE ${EXPTYPES_LIBPQ_DIR}/include CACHE PATH "libpq's header" FORCE)
  add_custom_target(libpq_dll ALL)
  foreach(dir src/exptypes tools/recutil tests/recman tests/recutil tests/exptypes)
    add_custom_command(TARGET libpq_dll POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${dir}
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${EXPTYPES_LIBPQ_DIR}/libpq.dll
                               ${CMAKE_BINARY_DIR}/${dir}/)
  endforeach()
endif()
