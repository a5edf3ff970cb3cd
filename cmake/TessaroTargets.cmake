# tessaro_library(NAME [SHARED|MODULE|INTERFACE] [USER_INTERFACE] SOURCES ... DEPENDS ... PRIVATE_DEPENDS ...)
#   One library per subsystem or stand-in. Includes are written from src/ or platform/.
#   USER_INTERFACE: widgets and windows, compiled at TESSARO_UI_OPTIMIZATION.
# tessaro_test(NAME SOURCES ... DEPENDS ... [ENVIRONMENT VAR=value ...])
#   A GoogleTest program, registered with CTest as one test.
# tessaro_test_scratch_folders()
#   Gives every test of the calling folder scratch folders of its own; tessaro_test calls it (see
#   below).
# tessaro_benchmark(NAME SOURCES ... DEPENDS ...)
#   A Google Benchmark program; built in CI, never run as a test.
# tessaro_path_from_program(TARGET DEFINITION PATH)
#   Compiles PATH (a file of the build or source tree; generator expressions allowed) into a test
#   or benchmark program as a path from the program's own folder, which PathFromProgram (in
#   portable-core/tests/SourceTree.h) resolves: no object names the folder of the clone, so the
#   compiler cache serves every clone.

# Unity builds: a target's sources are compiled in batches of several files each, so the heavy
# headers they share (Qt, GoogleTest, nlohmann-json) are read once a batch, not once a file.
# TESSARO_UNITY_ID is unique per file (DebugPrint.h gives each file's log module its own name).
# Files listed in cmake/TessaroCompileAlone.cmake keep a translation unit of their own, and so do
# generated files and files with compile settings of their own.
#
# The batch files are written here rather than by CMake's UNITY_BUILD, whose files include each
# source by its absolute path: their text would differ in every clone, and the compiler cache
# would find no batch by its text (its direct mode) and preprocess every one to find it. Here a
# batch includes its sources by their paths from the source root (found through -iquote), so its
# text is the same wherever the tree lies.
option(TESSARO_UNITY_BUILD "Compile each library and test program in batches of files" ON)

# Test programs' own code (fixtures, GoogleTest and GoogleMock templates) is debugged, not timed:
# g++ compiles it at -Og in about 70% of the time -O1 takes. clang (the sanitizer builds) treats -Og
# as -O1, so it keeps -O1 and its cached objects. The code under test is the libraries', which keep
# the build type's -O2.
set(_tessaro_test_level -O1)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_tessaro_test_level -Og)
endif()
set(TESSARO_TEST_OPTIMIZATION "${_tessaro_test_level}" CACHE STRING
  "Optimisation of test programs' own sources in optimised builds (empty: the build type's)")
# The user interface's widgets, windows and their controllers run on the GUI thread at the pace
# of a person: at -O1 they compile in about two thirds of the time, with no difference anyone
# sees. Audio, devices, services and the style engine keep the build type's level.
set(TESSARO_UI_OPTIMIZATION "-O1" CACHE STRING
  "Optimisation of the user interface's libraries in optimised builds (empty: the build type's)")
function(_tessaro_optimization target level)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE ${level})
  endif()
endfunction()
include(TessaroCompileAlone)
function(tessaro_unity target batch)
  if(NOT TESSARO_UNITY_BUILD)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY TESSARO_UNITY_BATCH_SIZE ${batch})
  target_compile_options(${target} PRIVATE "-iquote${PROJECT_SOURCE_DIR}")
  # In a batch every source file counts as an included one, so g++ would warn about each test
  # fixture of an anonymous namespace that the test macros derive from.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # At the end of the folder, so sources added with target_sources count too (the name is
  # expanded now: a deferred call reads its variables when it runs).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _tessaro_unity_batches [[${target}]])")
endfunction()

# Whether source (a path from the source root) may join a batch.
function(_tessaro_unity_member source path result)
  set(${result} FALSE PARENT_SCOPE)
  if(path MATCHES "^\\.\\./" OR IS_ABSOLUTE "${path}" OR path IN_LIST TESSARO_COMPILE_ALONE)
    return()
  endif()
  string(FIND "${source}" "${CMAKE_BINARY_DIR}/" generated)
  if(generated EQUAL 0)
    return()  # compiled resources all define the same few static tables
  endif()
  get_source_file_property(member ${source} TESSARO_UNITY_MEMBER)
  if(member)
    set(${result} TRUE PARENT_SCOPE)  # another target of this folder batches it too
    return()
  endif()
  foreach(property HEADER_FILE_ONLY GENERATED SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS
                   COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value ${source} ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

function(_tessaro_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(size ${target} TESSARO_UNITY_BATCH_SIZE)
  list(REMOVE_DUPLICATES sources)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  foreach(language cxx c)
    set(pattern "\\.(cpp|cc|cxx)$")
    if(language STREQUAL "c")
      set(pattern "\\.c$")
    endif()
    set(members "")
    set(paths "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<" OR NOT source MATCHES "${pattern}")
        continue()
      endif()
      get_filename_component(absolute ${source} ABSOLUTE)
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${absolute})
      _tessaro_unity_member(${source} "${path}" member)
      if(member)
        list(APPEND members ${source})
        list(APPEND paths ${path})
      endif()
    endforeach()
    list(LENGTH paths count)
    # The target's moc output joins its last batch: compiled alone it would read Qt's headers
    # once more. The quoted path is from the batch's folder, so no object names the build folder.
    set(mocs "")
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autogen_folder ${target} AUTOGEN_BUILD_DIR)
    if(language STREQUAL "cxx" AND automoc AND NOT autogen_folder AND count GREATER 0)
      set(mocs "/* The target's moc output */\n#include \"../${target}_autogen/mocs_compilation.cpp\"\n")
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
    set(batch 0)
    set(index 0)
    set(text "")
    foreach(path IN LISTS paths)
      string(MD5 id "${path}")
      string(APPEND text "/* ${path} */\n#undef TESSARO_UNITY_ID\n#define TESSARO_UNITY_ID unity_${id}\n#include \"${path}\"\n\n")
      math(EXPR index "${index} + 1")
      math(EXPR rest "${index} % ${size}")
      if(index EQUAL count)
        string(APPEND text "${mocs}")
      endif()
      if(rest EQUAL 0 OR index EQUAL count)
        set(file ${folder}/unity_${batch}.cxx)
        if(language STREQUAL "c")
          set(file ${folder}/unity_${batch}.c)
        endif()
        # Written only when the text changes, so a new configure compiles nothing again.
        file(CONFIGURE OUTPUT ${file} CONTENT "/* Batch ${batch} of ${target} (cmake/TessaroTargets.cmake) */\n\n${text}" @ONLY)
        target_sources(${target} PRIVATE ${file})
        math(EXPR batch "${batch} + 1")
        set(text "")
      endif()
    endforeach()
    if(members)
      # The batches compile them; a file of a folder is the same file for all its targets.
      set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON TESSARO_UNITY_MEMBER ON)
    endif()
  endforeach()
endfunction()

# Once every folder is read: a file that a folder's batches compile is compiled by no other
# target of that folder, so one without batches would miss it.
function(_tessaro_unity_check folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(size ${target} TESSARO_UNITY_BATCH_SIZE)
    get_target_property(sources ${target} SOURCES)
    if(size OR NOT sources)
      continue()
    endif()
    get_target_property(target_folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${target_folder})
      get_property(member SOURCE ${absolute} DIRECTORY ${folder} PROPERTY TESSARO_UNITY_MEMBER)
      if(member)
        message(FATAL_ERROR "${target} compiles ${source}, which this folder's batches compile: "
                            "give ${target} batches (tessaro_unity) or list the file in TessaroCompileAlone.cmake")
      endif()
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _tessaro_unity_check(${subfolder})
  endforeach()
endfunction()
if(TESSARO_UNITY_BUILD)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tessaro_unity_check ${PROJECT_SOURCE_DIR})
endif()

function(tessaro_library name)
  cmake_parse_arguments(ARG "SHARED;MODULE;INTERFACE;USER_INTERFACE" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/platform)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_MODULE)
    set(kind MODULE)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  tessaro_unity(${name} 16)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  tessaro_apply_flags(${name})
  if(ARG_USER_INTERFACE)
    _tessaro_optimization(${name} "${TESSARO_UI_OPTIMIZATION}")
  endif()
endfunction()

function(tessaro_test name)
  if(NOT TESSARO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tessaro_unity(${name} 16)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest GTest::gtest_main)
  tessaro_apply_flags(${name})
  _tessaro_optimization(${name} "${TESSARO_TEST_OPTIMIZATION}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    # No installed LV2 or VST3 plug-ins unless a test names their folders: results do not depend on the machine.
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESSARO_SOURCE_DIR=${PROJECT_SOURCE_DIR};LV2_PATH=;VST3_PATH=;${TESSARO_SANITIZER_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
  tessaro_test_scratch_folders()  # and the time limit
endfunction()

# Every test of the calling folder, also one added with add_test, runs with a home of its own
# under the build tree (test-home/<test>): HOME and the XDG base folders point there, except a
# folder the test names itself, so no test reads or writes the caller's home. A test without a
# time limit of its own gets 600 s (1800 s sanitized). Applied once the folder's CMakeLists.txt has been read,
# so that it sees every test of the folder; a folder whose tests are all added with add_test
# calls it itself.
function(tessaro_test_scratch_folders)
  get_property(deferred DIRECTORY PROPERTY TESSARO_TEST_SCRATCH_FOLDERS)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY TESSARO_TEST_SCRATCH_FOLDERS TRUE)
    cmake_language(DEFER CALL _tessaro_apply_scratch_folders)
  endif()
endfunction()

function(_tessaro_apply_scratch_folders)
  set(timeout 600)
  if(TESSARO_SANITIZE)
    set(timeout 1800)  # instrumented code runs several times slower
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set(home ${CMAKE_BINARY_DIR}/test-home/${test})
    get_test_property(${test} ENVIRONMENT environment)
    set(added "")
    foreach(entry HOME= XDG_CONFIG_HOME=/config XDG_DATA_HOME=/data XDG_STATE_HOME=/state XDG_CACHE_HOME=/cache
                  XDG_RUNTIME_DIR=/runtime)
      string(REPLACE "=" ";" pair "${entry}")
      list(GET pair 0 variable)
      list(LENGTH pair parts)
      set(folder ${home})
      if(parts GREATER 1)
        list(GET pair 1 sub)
        string(APPEND folder ${sub})
      endif()
      if(NOT "${environment}" MATCHES "(^|;)${variable}=")
        file(MAKE_DIRECTORY ${folder})
        list(APPEND added "${variable}=${folder}")
      endif()
    endforeach()
    # The runtime folder is private to its owner, as the XDG rules ask.
    if(EXISTS ${home}/runtime)
      file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${added})
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()

function(tessaro_benchmark name)
  if(NOT TESSARO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tessaro_unity(${name} 16)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
  tessaro_apply_flags(${name})
endfunction()

# Adds each listed folder that exists, in the order given: the list is the dependency order.
function(tessaro_add_folders)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

function(tessaro_path_from_program target definition path)
  target_compile_definitions(${target} PRIVATE
    ${definition}="$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>")
endfunction()
