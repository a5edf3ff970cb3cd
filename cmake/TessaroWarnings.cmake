# Compiler flags shared by every target of the tree.
# Floating point stays bit-exact: no contraction into FMA, no fast-math, no -march=native.
set(TESSARO_COMMON_FLAGS -ffp-contract=off -fno-omit-frame-pointer)
set(TESSARO_WARNING_FLAGS -Wall -Wextra)

function(tessaro_apply_flags target)
  target_compile_options(${target} PRIVATE ${TESSARO_COMMON_FLAGS} ${TESSARO_WARNING_FLAGS})
  # Thread-sanitizer builds: executables get the clone() pass-through (cmake/TsanVforkClone.c).
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND TARGET tessaro-tsan-clone)
    target_link_libraries(${target} PRIVATE tessaro-tsan-clone)
  endif()
endfunction()
