#include "import/results/report_output.h"

#include "import/records/import_input.h"

namespace vardocket {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

// Which standard stream, if any, is the regular file that `reportPath` leads
// to. Replacing that file would leave the stream writing to a file no longer
// there; other kinds of file are written directly anyway.
std::optional<StandardStream> StandardStreamAt(const std::string& reportPath) {
  const std::optional<FileFacts> target = LookAtFile(reportPath);
  if (!target || !target->regular) return std::nullopt;
  for (const StandardStream stream : {StandardStream::kOutput, StandardStream::kError}) {
    if (IsSameFile(target, LookAtStandardStream(stream))) return stream;
  }
  return std::nullopt;
}

std::unique_ptr<OutputFile> OpenReport(const std::string& reportPath, bool& toStandardOutput) {
  std::optional<StandardStream> stream;
  if (reportPath == kStandardOutputReport) {
    stream = StandardStream::kOutput;
  } else {
    stream = StandardStreamAt(reportPath);
  }
  toStandardOutput = stream == StandardStream::kOutput;
  if (stream) return std::make_unique<OutputFile>(*stream);
  return std::make_unique<OutputFile>(reportPath);
}

}  // namespace

std::optional<FileFacts> LookAtImportInput(const std::string& inputName) {
  if (inputName == kStandardInputName) return LookAtStandardStream(StandardStream::kInput);
  return LookAtFile(inputName);
}

std::optional<std::string> FindReportConflict(const std::string& reportPath,
                                              const std::vector<ProtectedFile>& files) {
  if (reportPath == kStandardOutputReport) return std::nullopt;
  // Only a regular file holds anything to lose; a device or a FIFO that is
  // also read (/dev/null) is written as any program writes to it.
  const std::optional<FileFacts> report = LookAtFile(reportPath);
  if (!report || !report->regular) return std::nullopt;
  for (const ProtectedFile& file : files) {
    if (IsSameFile(report, file.file)) return file.role;
  }
  return std::nullopt;
}

OutputFileBuffer::OutputFileBuffer(OutputFile& file) : file(file), buffer(kBufferBytes) {
  setp(buffer.data(), buffer.data() + buffer.size());
}

bool OutputFileBuffer::Drain() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  const bool written = pending == 0 || file.Write(std::string_view(pbase(), pending));
  setp(buffer.data(), buffer.data() + buffer.size());
  return written;
}

OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int OutputFileBuffer::sync() { return Drain() ? 0 : -1; }

ReportOutput::ReportOutput(const std::string& reportPath)
    : file(OpenReport(reportPath, toStandardOutput)), buffer(*file), stream(&buffer) {
  if (!file->IsOpen()) stream.setstate(std::ios::badbit);
}

bool ReportOutput::Finish() {
  stream.flush();
  const bool written = static_cast<bool>(stream);
  return file->Commit() && written;
}

}  // namespace vardocket
