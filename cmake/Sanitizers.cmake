# Instrumented builds, for every target of the project alike (the program, its
# libraries and its tests), so that a fault anywhere halts the run that met it.
#   DIGITRUN_SANITIZE  AddressSanitizer with UndefinedBehaviorSanitizer
#   DIGITRUN_FUZZ      that, plus libFuzzer's coverage; needs clang

if(DIGITRUN_SANITIZE OR DIGITRUN_FUZZ)
  if(MSVC)
    message(FATAL_ERROR "The sanitizer builds need gcc or clang")
  endif()
  # No recovery: the first report ends the process with a failure.
  set(digitrun_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${digitrun_sanitizer_flags})
  add_link_options(${digitrun_sanitizer_flags})
endif()

if(DIGITRUN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DIGITRUN_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
