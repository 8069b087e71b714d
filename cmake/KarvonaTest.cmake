# karvona_add_test(NAME SOURCES src... LIBS lib... [NETNS])
#
# Builds one Qt Test program into build/tests/NAME and registers it with CTest.
# Each program gets its own settings folder, so no test reads or writes the
# user's settings or key.
# NETNS runs it inside a private network namespace that has only loopback
# (tools/netns-run): every test that opens a socket must say NETNS.
function(karvona_add_test name)
  cmake_parse_arguments(T "NETNS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # A folder per test program: the console writes its log files beside the
  # program, and tests running in parallel must not share them.
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  if(T_NETNS)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tools/netns-run $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # A runtime folder of its own too (private, as a session's is): without
  # one, the sound layer leaves a folder in /tmp for every console started.
  set(runtime_dir ${CMAKE_BINARY_DIR}/tests/${name}/runtime)
  file(MAKE_DIRECTORY ${runtime_dir})
  file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVONA_BIN_DIR=${KARVONA_BIN_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/${name}/config;XDG_RUNTIME_DIR=${runtime_dir}"
    TIMEOUT 300)
endfunction()
