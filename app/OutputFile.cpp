/*
 * Checks an output file before anything changes, by creating a temporary file beside it and
 * removing it at once.
 */
#include "app/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace selvar {

quorvel::Exception OutputFileError(const std::string& kind, const std::string& path, int error) {
  return quorvel::Exception("Cannot write the " + kind + " " + path + ": " + std::strerror(error) + ".");
}

int CreateTemporaryBeside(const std::string& path, const std::string& kind, std::string& temporary) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp replaces the six X's in place in the string's buffer, so `temporary` ends up holding
  // the path of the file it created.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw OutputFileError(kind, path, errno);
  return fd;
}

void PrepareOutputFile(const std::string& path, const std::string& kind) {
  if (path.empty()) throw OutputFileError(kind, path, ENOENT);
  struct stat status;
  // A path that does not exist yet passes here; only an existing folder is refused.
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw OutputFileError(kind, path, EISDIR);
  std::string temporary;
  ::close(CreateTemporaryBeside(path, kind, temporary));
  ::unlink(temporary.c_str());
}

}  // namespace selvar
