# Run by CPack on the staged tree before it is packed, to hold what a Debian
# package holds: manual pages and changelog compressed with gzip -9n (no name
# or time stamp, so the package is reproducible), and executables without
# the compiler's .comment notes. Other packages are left as cmake --install
# lays them out.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged_files LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man1/*.1"
     "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/d88cut/changelog")
if(NOT staged_files)
  message(FATAL_ERROR "no manual pages found under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(file IN LISTS staged_files)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endforeach()

file(GLOB_RECURSE executables LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
if(NOT executables OR NOT CPACK_D88CUT_OBJCOPY)
  message(FATAL_ERROR "no executables under ${CPACK_TEMPORARY_DIRECTORY}, or no objcopy to clean them")
endif()
foreach(file IN LISTS executables)
  execute_process(COMMAND "${CPACK_D88CUT_OBJCOPY}" --remove-section=.comment --remove-section=.note "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy could not clean ${file}")
  endif()
endforeach()
