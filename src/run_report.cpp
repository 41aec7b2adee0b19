#include "run_report.h"

#include <new>

#include "exceptions.h"
#include "failure_report.h"
#include "file_streams.h"
#include "io_check.h"
#include "line_loop.h"
#include "line_reader.h"
#include "longest_digit_run.h"
#include "result_writer.h"
#include "run_file_names.h"

namespace digitrun {

void RunReport(RunFiles& files) {
  // Buffers come first, so running out of memory touches no file.
  FileSource source(files.input);
  FileSink sink(files.output);
  LineReader reader(source);
  ResultWriter writer(sink);

  // "out.txt" is created or emptied only once "in.txt" is open.
  IOCheck(host::OpenForReading(kInputName, files.input));
  IOCheck(host::CreateForWriting(kOutputName, files.output));

  // Every line, each step checked at once.
  MeasureLines(reader, writer, RaiseOnFailure{});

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
