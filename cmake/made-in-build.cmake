# Libraries that Debian packages for Linux only are made for the Windows
# cross-build from Debian's own source packages, inside the build tree, by a
# script of scripts/ (at configure time, once: nothing of it is committed).
include_guard(GLOBAL)

# Runs SCRIPT DIR unless every one of the files (relative to DIR) is there.
function(exptypes_make_in_build what script dir)
  foreach(file ${ARGN})
    if(NOT EXISTS ${dir}/${file})
      message(STATUS "Making ${what} in ${dir}")
      execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/${script} ${dir} RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "Could not make ${what} (see the output above)")
      endif()
      return()
    endif()
  endforeach()
endfunction()
