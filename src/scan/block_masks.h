#pragma once

// What a vector kernel's classifiers give the shared loops (block_type.h
// writes them): the masks of a block of 64 bytes, and two tests for the
// blocks of a long line. Internal linkage, as in block_measure.h.

#include <cstdint>

#include "scan/isa_namespace.h"

namespace digitrun::scan::DIGITRUN_SCAN_ISA {
namespace {

struct BlockMasks {
  std::uint64_t digits;
  std::uint64_t ends;   // LF
  std::uint64_t crs;    // CR
  std::uint64_t stops;  // byte 26
};

// Gives the digits of 64 bytes and true, or false if any of them is an LF, a
// CR or a byte 26.
using PlainClassifier = bool (*)(const std::uint8_t* bytes, std::uint64_t& digits);

// For two blocks at once, 128 bytes: the bits of the bytes that are not
// digits, the first block's in low, and true, or false if any of the bytes is
// an LF, a CR or a byte 26.
using PlainPairClassifier = bool (*)(const std::uint8_t* bytes, std::uint64_t& low, std::uint64_t& high);

}  // namespace
}  // namespace digitrun::scan::DIGITRUN_SCAN_ISA
