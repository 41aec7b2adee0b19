#include "run_report.h"

#include <new>

#include "exceptions.h"
#include "failure_report.h"
#include "file_streams.h"
#include "io_check.h"
#include "line_reader.h"
#include "longest_digit_run.h"
#include "result_writer.h"

namespace digitrun {

void RunReport(RunFiles& files) {
  const char* const outputName = "out.txt";
  const char* const inputName = "in.txt";

  // Buffers come first, so running out of memory touches no file.
  FileSource source(files.input);
  FileSink sink(files.output);
  LineReader reader(source);
  ResultWriter writer(sink);

  // "out.txt" is created or emptied only once "in.txt" is open.
  IOCheck(host::OpenForReading(inputName, files.input));
  IOCheck(host::CreateForWriting(outputName, files.output));

  for (;;) {
    const bool atEnd = reader.AtEnd();
    IOCheck(reader.IoResult());
    if (atEnd) break;
    // Writes out the results held once they fill the buffer.
    IOCheck(writer.MakeRoom());
    // The lines of a buffer at a time, measured and formatted in one pass.
    writer.Advance(reader.NextLines(writer.Tail(), writer.Room()));
    IOCheck(reader.IoResult());
  }

  IOCheck(writer.Flush());
  IOCheck(host::Close(files.output));
}

int RunProgram() {
  RunFiles files;
  try {
    RunReport(files);
    return 0;
  } catch (const Exception& failure) {
    ShowFailureReport(failure);
  } catch (const std::bad_alloc&) {
    ShowFailureReport(EOutOfMemory(CallerAddress()));
  }
  return 1;
}

}  // namespace digitrun
