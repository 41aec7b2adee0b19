# The x86-64 vector kernels built a second time from their own files over
# SIMDe's portable intrinsics (src/emulation), so that the tests and
# benchmarks run every kernel on every x86-64 processor: AvailableKernels
# then lists each under its name with "-emulated" appended. The program never
# chooses one. Built for the baseline instruction set, with no -m options.
option(DIGITRUN_EMULATE_KERNELS "Also build every x86-64 vector kernel over portable intrinsics, for the tests" OFF)

function(digitrun_add_emulated_kernels target)
  if(NOT DIGITRUN_EMULATE_KERNELS)
    return()
  endif()
  find_path(DIGITRUN_SIMDE_INCLUDE_DIR simde/x86/avx512.h DOC "SIMDe's headers (Debian: libsimde-dev)")
  if(NOT DIGITRUN_SIMDE_INCLUDE_DIR)
    message(FATAL_ERROR "DIGITRUN_EMULATE_KERNELS needs SIMDe's headers (libsimde-dev)")
  endif()
  set(sources src/emulation/scan_avx2_emulated.cpp src/emulation/scan_avx512_emulated.cpp)
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} SYSTEM PRIVATE ${DIGITRUN_SIMDE_INCLUDE_DIR})
  # Seen by everything that lists the kernels, so kMostKernels agrees.
  target_compile_definitions(${target} PUBLIC DIGITRUN_EMULATED_KERNELS=1)
  # SIMDe does the lanes' arithmetic in signed types, which the instructions
  # wrap: -fwrapv makes that the language's rule too. Vectors of 32 and 64
  # bytes are passed by value inside the files, and the compiler's warning of
  # an ABI that changes with -mavx is for calls between files, which these
  # never make.
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-fwrapv;$<$<CXX_COMPILER_ID:GNU>:-Wno-psabi>")
endfunction()
