#pragma once

// The few services of the operating system that the run uses. One
// implementation per host; every failure is given as a Windows system error
// code, so that the run and its report are the same everywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../io_error_code.h"

namespace digitrun::host {

// Readies the process before the run: gives closed standard streams a harmless
// file, so that no file of the run takes their place; and where writing to a
// closed pipe or past a file-size limit would kill the process, makes it a
// failed write instead. invokedAs is argv[0], the program's name in the
// report where the system keeps no other.
void PrepareProcess(const char* invokedAs);

// An open file. Closed only by Close: a file left open at a failure stays open,
// with its sharing rule, until the process ends.
struct File {
  std::intptr_t handle = -1;
};

// Opens an existing file for reading. Others may read it meanwhile but not
// write it.
IoErrorCode OpenForReading(const char* name, File& file);

// Creates the file, or empties it if it exists, for writing. Others may read it
// meanwhile but not write it. An existing file is never emptied unless it can
// be held this way.
IoErrorCode CreateForWriting(const char* name, File& file);

// Reads up to capacity bytes; count 0 with code 0 is the end of the file. An
// interrupted read is continued. A pipe whose writer has gone may fail with
// kBrokenPipe, which the line reader takes as the end.
IoErrorCode Read(File file, std::uint8_t* into, std::size_t capacity, std::size_t& count);

// Writes all count bytes. A write that the system accepts but that takes
// fewer bytes than it was given is the run-time's "Disk full"
// (kRuntimeDiskFull): on Windows at once; on Linux, which goes on after a
// partial or interrupted write, when it takes none. A failed call keeps the
// system's code.
IoErrorCode Write(File file, const std::uint8_t* bytes, std::size_t count);

IoErrorCode Close(File& file);

// Writes the running program's file name, without its directory, to into as a
// NUL-terminated text cut to fit, and returns its length. Takes no memory, so
// that a report made when memory has run out can still name the program.
std::size_t ModuleFileName(char* into, std::size_t capacity) noexcept;

// The address at which the running program's image is loaded.
std::uintptr_t ModuleLoadAddress();

// Shows the failure report as a modal message and waits until it is closed.
// Where no one can see it, writes it to the standard error stream instead.
// Never throws: it is the last thing a failed run does.
void ShowFailureReport(std::string_view title, std::string_view text) noexcept;

}  // namespace digitrun::host
