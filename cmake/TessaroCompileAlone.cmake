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
  # These stamp their compile time (__DATE__, __TIME__: the log banner, the runtime's compile time,
  # the units' safe-variable records). Alone, the compiler cache recognises each by its text in
  # any clone; inside a batch it would see the expanded time and miss the whole batch.
  src/portable-core/log/ApplicationBanner.cpp
  src/portable-core/runtime/USRRuntime.cpp
  src/portable-core/runtime/NPLResult.cpp
  src/portable-core/mx/MxStaticInits.cpp
  src/portable-core/mx/USerialization.cpp
  src/portable-core/mx/CStackTrace.cpp
  src/portable-core/appvars/CAppVar.cpp
  src/sockets/data/CDataTraits.cpp
  src/sockets/core/SocketResults.cpp
  # Embeds this build tree's update test keys, which differ in every build folder: alone, only it
  # misses the compiler cache in another clone.
  src/qt-core/Components/NVQTPublicSecrets.cpp
)
