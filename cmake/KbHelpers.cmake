# Helper functions shared by every folder's CMakeLists.txt.
# Each fails on an argument it does not know, so a typo never passes silently.

function(_kb_reject_unparsed fn)
  if(ARGN)
    message(FATAL_ERROR "${fn}: unknown arguments: ${ARGN}")
  endif()
endfunction()

# kb_add_library(<name> [QT] [DEPENDS <targets>...])
# A static library whose sources the folders add with kb_sources().
function(kb_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 A "QT" "" "DEPENDS")
  _kb_reject_unparsed(kb_add_library ${A_UNPARSED_ARGUMENTS})
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(A_DEPENDS)
    target_link_libraries(${name} PUBLIC ${A_DEPENDS})
  endif()
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport)
  endif()
endfunction()

# kb_sources(<library> FILES <files>...)
# Adds a folder's sources, named relative to that folder, to one of the libraries.
function(kb_sources lib)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "FILES")
  _kb_reject_unparsed(kb_sources ${A_UNPARSED_ARGUMENTS})
  if(NOT A_FILES)
    message(FATAL_ERROR "kb_sources: no FILES given")
  endif()
  list(TRANSFORM A_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  target_sources(${lib} PRIVATE ${A_FILES})
endfunction()

# kb_link(<library> LIBS <libraries>...)
# External libraries a folder's sources need.
function(kb_link lib)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "LIBS")
  _kb_reject_unparsed(kb_link ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${lib} PUBLIC ${A_LIBS})
endfunction()

# kb_add_test(<name> SOURCES <files>... LIBS <libraries>... [QT] [ENV <VAR=value>...])
# One GoogleTest program per folder, registered with CTest test by test.
function(kb_add_test name)
  if(NOT KB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 A "QT" "" "SOURCES;LIBS;ENV")
  _kb_reject_unparsed(kb_add_test ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KB_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(env "TZ=UTC" "LC_ALL=C.UTF-8" "QT_QPA_PLATFORM=offscreen" ${A_ENV})
  include(GoogleTest)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${env}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kb_add_bench(<name> SOURCES <files>... LIBS <libraries>...)
# A Google Benchmark program built into build/bench/.
function(kb_add_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "SOURCES;LIBS")
  _kb_reject_unparsed(kb_add_bench ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# kb_add_program(<name> SOURCES <files>... LIBS <libraries>...)
function(kb_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "SOURCES;LIBS")
  _kb_reject_unparsed(kb_add_program ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# kb_pack_workbook(<source.xml> <out.xlsx> <list variable>): packs a workbook
# from its XML source with kb_mkxlsx at build time and appends the output to
# the list (for a custom target to depend on).
function(kb_pack_workbook src out list)
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(name ${out} NAME)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND kb_mkxlsx ${src} ${out}
    DEPENDS kb_mkxlsx ${src}
    COMMENT "Packing the workbook ${name}"
    VERBATIM)
  set(${list} ${${list}} ${out} PARENT_SCOPE)
endfunction()
