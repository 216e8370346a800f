# Runs zt_check_package_manager_metadata the way the build configures it, for
# each case, and fails unless each case ends as it should.
#   cmake -DMODULE=<PackageManagerMetadata.cmake> -DWORK=<scratch folder> -P metadata_configure_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/good.winmd" "MZ and the rest of a Windows Runtime metadata file")
file(WRITE "${WORK}/text.winmd" "not a metadata file")
file(MAKE_DIRECTORY "${WORK}/folder.winmd")

set(failures "")
# check(name path required expect_success expected_output_regex)
function(check name path required expect_success pattern)
  file(WRITE "${WORK}/${name}.cmake"
    "include(\"${MODULE}\")\nzt_check_package_manager_metadata(\"${path}\" REQUIRED ${required})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK}/${name}.cmake"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages; compare with the wrapping undone.
  string(REGEX REPLACE "[ \t\n]+" " " text "${out}${err}")
  set(ok TRUE)
  if(expect_success AND NOT code EQUAL 0)
    set(ok FALSE)
  elseif(NOT expect_success AND code EQUAL 0)
    set(ok FALSE)
  elseif(NOT "${text}" MATCHES "${pattern}")
    set(ok FALSE)
  endif()
  if(NOT ok)
    set(failures "${failures}\n${name}: exit ${code}: ${out}${err}" PARENT_SCOPE)
  endif()
endfunction()

check(windows_without_file "" ON FALSE "ZT_PACKAGE_MANAGER_METADATA is not set")
check(windows_missing_file "${WORK}/absent.winmd" ON FALSE "no such file")
check(windows_folder "${WORK}/folder.winmd" ON FALSE "no such file")
check(windows_not_metadata "${WORK}/text.winmd" ON FALSE "must begin with \"MZ\"")
check(windows_with_file "${WORK}/good.winmd" ON TRUE "^$")
check(linux_without_file "" OFF TRUE "^$")
check(linux_not_metadata "${WORK}/text.winmd" OFF FALSE "must begin with \"MZ\"")

if(failures)
  message(FATAL_ERROR "cases that did not end as they should:${failures}")
endif()
