# Sanitizer builds (TESSARO_SANITIZE): flags for every target and the run-time options the tests
# get (TESSARO_SANITIZER_TEST_ENVIRONMENT, used by tessaro_test). Suppressions, each with its
# reason, are in scripts/sanitizers/.
set(TESSARO_SANITIZER_TEST_ENVIRONMENT "")
# Added by the programs that show Qt WebEngine pages and meet the report described below.
set(TESSARO_WEB_VIEW_SANITIZER_ENVIRONMENT "")
set(_supp ${PROJECT_SOURCE_DIR}/scripts/sanitizers)
if(TESSARO_SANITIZE)
  # Shared libraries and modules leave the sanitizer's entry points to the program that loads
  # them, whose run-time exports them; this comes after any -Wl,--no-undefined of a target.
  foreach(kind SHARED_LIBRARY SHARED_MODULE)
    foreach(lang C CXX)
      string(APPEND CMAKE_${kind}_CREATE_${lang}_FLAGS " -Wl,-z,undefs")
    endforeach()
  endforeach()
endif()
if(TESSARO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # allocator_may_return_null: tests that ask for impossible sizes expect a refusal, not a stop.
  set(_asan "detect_leaks=1:halt_on_error=1:allocator_may_return_null=1:strict_init_order=1:check_initialization_order=1")
  # Qt WebEngine's Chromium deletes objects through a pointer of another size than the one it
  # made them with (new-delete-type-mismatch inside libQt6WebEngineCore, not our code). ASan has
  # no suppression entry for this kind of report, so only the programs whose pages meet it turn
  # that one check off; every other check stays on there.
  set(TESSARO_WEB_VIEW_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=${_asan}:new_delete_type_mismatch=0")
  # PIPEWIRE_DLCLOSE=false: PipeWire unloads its modules and plug-ins when a client context ends,
  # and what they keep in their globals until then is a leak without a name once they are gone.
  # QT_XCB_GL_INTEGRATION=none: the same for the OpenGL driver that Qt's GLX integration loads
  # with a program's first window on an X server (a dialog shown under Xvfb leaves 128 bytes that
  # no frame names); the program's widgets and the tests' web pages draw without OpenGL.
  set(TESSARO_SANITIZER_TEST_ENVIRONMENT
    "ASAN_OPTIONS=${_asan}"
    "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "PIPEWIRE_DLCLOSE=false"
    "QT_XCB_GL_INTEGRATION=none")
elseif(TESSARO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # PIPEWIRE_DLCLOSE=false: PipeWire unloads its plug-ins (and libdbus with them) when a client
  # context ends, and the sanitizer stops when a library named in a called_from_lib suppression
  # is unloaded.
  set(TESSARO_SANITIZER_TEST_ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=${_supp}/tsan.supp"
    "PIPEWIRE_DLCLOSE=false")
  # Lets Qt start processes under the sanitizer; linked into executables by tessaro_apply_flags.
  add_library(tessaro-tsan-clone OBJECT ${PROJECT_SOURCE_DIR}/cmake/TsanVforkClone.c)
elseif(NOT TESSARO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESSARO_SANITIZE must be address, thread or empty, not '${TESSARO_SANITIZE}'")
endif()
