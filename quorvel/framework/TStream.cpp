/*
 * Builds size, whole-read and whole-write helpers on the abstract Read, Write and Seek calls.
 */
#include <quorvel/framework/TStream.h>

namespace quorvel {

int64_t TStream::Size() {
  int64_t position = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  // Restores the position so that asking for the size does not move the stream.
  Seek(position, soBeginning);
  return size;
}

std::string TStream::ReadAll() {
  std::string bytes;
  char chunk[4096];
  for (int64_t n; (n = Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

void TStream::WriteAll(const std::string& bytes) {
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace quorvel
