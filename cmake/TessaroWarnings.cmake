# Compiler flags shared by every target of the tree.
# Floating point stays bit-exact: no contraction into FMA, no fast-math, no -march=native.
set(TESSARO_COMMON_FLAGS -ffp-contract=off -fno-omit-frame-pointer)
set(TESSARO_WARNING_FLAGS -Wall -Wextra)

function(tessaro_apply_flags target)
  target_compile_options(${target} PRIVATE ${TESSARO_COMMON_FLAGS} ${TESSARO_WARNING_FLAGS})
endfunction()
