// The AVX-512 kernel's own file over portable intrinsics, in a namespace and
// under an entry name of its own. The intrinsics come first: the file's own
// include of the compiler's header is then a no-op.
#include "emulation/intrinsics.h"
#include "emulation/emulated_kernels.h"

#define DIGITRUN_SCAN_ISA avx512_emulated
#define ScanLinesAvx512 ScanLinesAvx512Emulated
#include "scan/scan_avx512.cpp"  // NOLINT(bugprone-suspicious-include): the kernel's own file
