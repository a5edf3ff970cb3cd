# Source files that unity builds compile on their own, as paths from the source root, each for
# the reason given with it. Every other file builds inside its batch, so a file-local name (in an
# anonymous namespace, or static) must not repeat one that another file of its target defines.
set(TESSARO_COMPILE_ALONE
  # The converter instances are split by input id so the heavy template set compiles in parallel;
  # each also defines its own row table under one name.
  src/sample-formats/funnels/SampleConverterInstances1.cpp
  src/sample-formats/funnels/SampleConverterInstances2.cpp
  src/sample-formats/funnels/SampleConverterInstances3.cpp
  src/sample-formats/funnels/SampleConverterInstances4.cpp
)
