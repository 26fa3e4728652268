#pragma once
// A stream over a block of memory that it owns. The memory always holds a zero byte just
// past its Size bytes, so text held in it can be read as a C string.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvel {

class TMemoryStream {
 public:
  char* Memory() { return data_.data(); }
  const char* Memory() const { return data_.data(); }
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  // Grows with zero bytes or cuts; the position stays within the new size.
  void SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    position_ = std::min(position_, Size());
  }
  int64_t Position() const { return position_; }
  void SetPosition(int64_t position) { position_ = std::clamp<int64_t>(position, 0, Size()); }
  std::string_view View() const { return data_; }

  // Copies up to `count` bytes from the position on; returns how many were copied.
  int64_t Read(void* buffer, int64_t count) {
    int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  // Writes at the position, growing the stream as needed.
  int64_t Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    size_t at = static_cast<size_t>(position_), n = static_cast<size_t>(count);
    if (at + n > data_.size()) data_.resize(at + n);
    std::memcpy(data_.data() + at, buffer, n);
    position_ += count;
    return count;
  }
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  // Replaces the content with the whole of `source`; the position goes to 0.
  void LoadFromStream(const TMemoryStream& source) {
    if (&source != this) data_ = source.data_;
    position_ = 0;
  }
  void Assign(std::string_view bytes) {
    data_.assign(bytes);
    position_ = 0;
  }

 private:
  std::string data_;
  int64_t position_ = 0;
};

}  // namespace quorvel
