# Runs Qt's resource compiler: cmake -DRCC=<rcc> -DROOT=<source root> -P TessaroRcc.cmake -- <rcc arguments>
# rcc names each resource's file by its absolute path in a comment of its output; the path is
# written from the source root instead, so the output's text, which the compiler cache reads,
# is the same in every clone. Compiled resources also carry one fixed time (rcc stamps each
# file's modification time, and checked-out or generated files get new times in every build;
# rcc takes 0 for none, so 1 s after the epoch).
set(arguments "")
set(output "")
set(passed FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  set(argument "${CMAKE_ARGV${index}}")
  if(passed)
    list(APPEND arguments "${argument}")
    if(previous STREQUAL "-o")
      set(output "${argument}")
    endif()
    set(previous "${argument}")
  elseif(argument STREQUAL "--")
    set(passed TRUE)
  endif()
endforeach()
set(ENV{QT_RCC_SOURCE_DATE_OVERRIDE} 1)
execute_process(COMMAND ${RCC} ${arguments} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "rcc failed (${result})")
endif()
if(output)
  file(READ "${output}" text)
  string(REPLACE "  // ${ROOT}/" "  // " text "${text}")
  file(WRITE "${output}" "${text}")
endif()
