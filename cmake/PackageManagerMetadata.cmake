# The Windows Package Manager's metadata file that the program carries and
# places beside its executable. Microsoft publishes it with the package
# manager's COM API; the build takes it from a path, never from the network.

# zt_check_package_manager_metadata(path REQUIRED <bool>): stops configuring
# with a clear message when a required file is not given, or when the given
# file is not a Windows Runtime metadata file (a PE image, starting with "MZ").
function(zt_check_package_manager_metadata path)
  cmake_parse_arguments(ARG "" "REQUIRED" "" ${ARGN})
  if(path STREQUAL "")
    if(ARG_REQUIRED)
      message(FATAL_ERROR
        "ZT_PACKAGE_MANAGER_METADATA is not set. The Windows build must carry "
        "Microsoft.Management.Deployment.winmd (published by Microsoft with the Windows "
        "Package Manager COM API); configure with -DZT_PACKAGE_MANAGER_METADATA=<path to the file>.")
    endif()
    return()
  endif()
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "ZT_PACKAGE_MANAGER_METADATA: no such file: ${path}")
  endif()
  file(READ "${path}" head LIMIT 2 HEX)
  if(NOT head STREQUAL "4d5a")
    message(FATAL_ERROR "ZT_PACKAGE_MANAGER_METADATA: not a Windows Runtime metadata file (it must begin with \"MZ\"): ${path}")
  endif()
endfunction()
