// The vector kernels share their headers, each kernel's file compiling them
// anew for its own instruction set. Each file names its namespace before it
// includes them,
//
//   #define DIGITRUN_SCAN_ISA avx2
//   #include "scan/vector_scan.h"
//
// unless an emulated build of the file (src/emulation) has named another;
// and the headers put everything in digitrun::scan::DIGITRUN_SCAN_ISA, the
// file's own code going there too: so each kernel's copy has names of its
// own, and one built for a wider instruction set can never stand in for the
// copy that another file calls. An unnamed namespace inside keeps them to
// the file as well. A standard template over standard types alone, such as
// std::max<unsigned>, would still be one function for every file, built for
// whichever instruction set the linker keeps: the headers use none, and
// include standard headers only at their top, outside the namespace.
//
// No include guard: every shared header includes this, and each asks for
// the name.

#ifndef DIGITRUN_SCAN_ISA
#error "DIGITRUN_SCAN_ISA is not defined: define it to the instruction set's namespace (sse2, avx2, avx512, neon) before including a shared kernel header"
#endif
