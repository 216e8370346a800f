# Helpers shared by every folder's CMakeLists.

# zt_library(name SOURCES ... LINKS ...): a static library of the project.
function(zt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC zt_options ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
endfunction()

# zt_embed(target INPUT file NAMESPACE ns SYMBOL name): compiles INPUT's bytes
# into `target` as `ns::name[]` and `ns::nameSize`.
function(zt_embed target)
  cmake_parse_arguments(ARG "" "INPUT;NAMESPACE;SYMBOL" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}_${ARG_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_INPUT} -DOUTPUT=${out}
            -DNAMESPACE=${ARG_NAMESPACE} -DSYMBOL=${ARG_SYMBOL}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${ARG_INPUT} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${ARG_INPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# zt_identity(name SERVICE_URL url ROOTS pem): a library that carries one build
# identity: the generated header zt/build_identity.hpp and the embedded root
# certificates. The shipped programs link the one made from the cache
# variables; test and demo variants make their own.
function(zt_identity name)
  cmake_parse_arguments(ARG "" "SERVICE_URL;ROOTS" "" ${ARGN})
  if(NOT ARG_SERVICE_URL MATCHES "^[a-z]+://[^/?#]+$")
    message(FATAL_ERROR "${name}: the service URL must be an origin without a path or a trailing slash: '${ARG_SERVICE_URL}'")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/identity/${name})
  set(ZT_IDENTITY_SERVICE_URL ${ARG_SERVICE_URL})
  set(ZT_IDENTITY_ROOTS ${ARG_ROOTS})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/build_identity.hpp.in ${dir}/zt/build_identity.hpp @ONLY)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${dir})
  target_link_libraries(${name} PUBLIC zt_options)
  zt_embed(${name} INPUT ${ARG_ROOTS} NAMESPACE zt::identity SYMBOL kRootCertificatesPem)
endfunction()

# zt_test(name SOURCES ... LINKS ... LABELS ... [COMMAND_PREFIX ...]): a GoogleTest
# program registered with CTest under the given labels.
function(zt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS;LABELS;COMMAND_PREFIX;ENVIRONMENT;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zt_options GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LINKS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${ARG_COMMAND_PREFIX} $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
