// The AVX2 kernels' own file over portable intrinsics, in a namespace and
// under entry names of their own. The intrinsics come first: the file's own
// include of the compiler's header is then a no-op.
#include "emulation/intrinsics.h"
#include "emulation/emulated_kernels.h"

#define DIGITRUN_SCAN_ISA avx2_emulated
#define ScanLinesAvx2 ScanLinesAvx2Emulated
#define ScanLinesAvx2Spread ScanLinesAvx2SpreadEmulated
#include "scan/scan_avx2.cpp"  // NOLINT(bugprone-suspicious-include): the kernel's own file
