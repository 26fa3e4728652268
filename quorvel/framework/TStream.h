#pragma once
// The abstract stream that blob fields read and write through (see TDataSet::CreateBlobStream).
#include <cstdint>
#include <string>

namespace quorvel {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TStream {
 public:
  virtual ~TStream() = default;
  // Copy up to `count` bytes; return how many moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  int64_t Size();
  // The rest of the stream from the position on, and writing a whole text at the position.
  std::string ReadAll();
  void WriteAll(const std::string& bytes);
};

}  // namespace quorvel
