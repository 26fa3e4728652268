#include "app/RunReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "app/OutputFile.h"
#include "companytable/Csv.h"

namespace selvar {
namespace {
// A text cell that a spreadsheet could take for a formula (or one that begins with the mark
// itself, so that the mark can always be taken off again) gets a ' in front, in quotes.
std::string TextCell(const std::string& text) {
  if (text.empty() || std::string_view("=+-@\t\r'").find(text.front()) == std::string_view::npos)
    return CsvField(text);
  return CsvField("'" + text, true);
}
}  // namespace

std::string RunReportCsv(const std::vector<TColumnOutcome>& outcomes) {
  std::string csv =
      CsvRecord({"company", "server", "database", "schema", "table", "column", "outcome", "rows", "message"});
  for (const TColumnOutcome& o : outcomes) {
    // Rows counts what the UPDATE changed (a preview: what it would change); values left
    // behind are told in the message.
    const bool remaining = o.Outcome == TOutcome::NotCorrected;
    std::string message = o.Message;
    if (remaining && o.Rows >= 0)
      message = std::to_string(o.Rows) + (o.Rows == 1 ? " value remains" : " values remain") +
                (message.empty() ? "" : ": " + message);
    // Every cell but the row count is text.
    for (const std::string* text : {&o.Company, &o.Server, &o.Database, &o.Schema, &o.Table, &o.Column})
      csv += TextCell(*text) + ",";
    csv += TextCell(OutcomeName(o.Outcome)) + "," + std::to_string(remaining ? 0 : o.Rows) + "," +
           TextCell(OneLine(message)) + "\r\n";
  }
  return csv;
}

void WriteRunReport(const std::string& path, const std::vector<TColumnOutcome>& outcomes) {
  const std::string bytes = RunReportCsv(outcomes);
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, "report", temporary);
  size_t done = 0;
  int error = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (errno != EINTR)
      error = errno;
  }
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw OutputFileError("report", path, error);
  }
}

}  // namespace selvar
