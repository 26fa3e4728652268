/*
 * Loads and replaces hive files with POSIX calls. ReadBytes reads a regular file of up to 64 MiB
 * and tells a missing file apart from a failing one. EditHive locks the file's folder, reads the
 * file again under that lock and runs the edit. It passes changed bytes to ReplaceFile, which
 * writes and syncs a temporary file and renames it over the target.
 */
#include "platform/HiveStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace selvar::platform {
namespace {

namespace fs = std::filesystem;

// Larger files are refused rather than read into memory.
constexpr size_t kMaxHiveBytes = 64u << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded.
  bool Close() {
    // fd_ is set to -1 before closing, so the destructor does not close the same number a second
    // time.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus ReadBytes(const fs::path& file, std::string& bytes, struct stat* info) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // ENOTDIR, where a level of the path is not a folder, also counts as missing.
  if (fd.get() < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxHiveBytes)
    return ReadStatus::Failed;
  bytes.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadStatus::Failed;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // Checked again while reading, because the file can grow after fstat.
    if (bytes.size() > kMaxHiveBytes) return ReadStatus::Failed;
  }
  if (info) *info = st;
  return ReadStatus::Ok;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes a temporary file beside `file` and renames it over `file`. The old file's mode and
// owner carry over; a new file is readable by everyone, as the hives are.
bool ReplaceFile(const fs::path& file, int dirFd, const std::string& bytes, const struct stat* old) {
  // The temporary file sits in the same folder, so the rename stays on one file system. For
  // example, "/etc/selvar/HKEY_LOCAL_MACHINE.reg" is written as
  // "/etc/selvar/.HKEY_LOCAL_MACHINE.reg.XXXXXX".
  std::string name = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkstemp(name.data()));
  if (fd.get() < 0) return false;
  bool ok = ::fchmod(fd.get(), old ? (old->st_mode & 07777) : 0644) == 0;
  if (ok && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
    if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      // Not permitted for an ordinary user: the file then belongs to the writer.
    }
  }
  // The data is synced before the rename, so the name never points at data that is not yet on
  // disk.
  ok = ok && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  // Close runs even when an earlier step failed, and a failed close also fails the write.
  ok = fd.Close() && ok;
  // The rename swaps the whole file in one step. Syncing the folder afterwards makes the new
  // directory entry itself durable.
  ok = ok && ::rename(name.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(name.c_str());
    return false;
  }
  ::fsync(dirFd);
  return true;
}

}  // namespace

RegResult ReadHive(const fs::path& file, RegFile& hive) {
  std::string bytes;
  switch (ReadBytes(file, bytes, nullptr)) {
    case ReadStatus::Ok: hive = RegFile(std::move(bytes)); return RegResult::Success;
    case ReadStatus::Missing: hive = RegFile(); return RegResult::Success;
    case ReadStatus::Failed: break;
  }
  return RegResult::AccessDenied;
}

RegResult EditHive(const fs::path& hiveFile, const std::function<bool(RegFile&)>& edit) {
  std::error_code ec;
  fs::path file = hiveFile;
  // A link stays a link: the file it names is the one replaced.
  if (fs::is_symlink(file, ec)) {
    file = fs::weakly_canonical(file, ec);
    if (ec) return RegResult::AccessDenied;
  }
  // A bare file name gets the folder ".", so parent_path names something to create, open and lock.
  if (file.parent_path().empty()) file = fs::path(".") / file;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return RegResult::AccessDenied;

  FileDescriptor dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return RegResult::AccessDenied;
  // The lock is taken on the folder, because the file itself is replaced by a rename and a lock on
  // the old file would not cover the new one. The lock is released when dir closes on return.
  while (::flock(dir.get(), LOCK_EX) != 0)
    if (errno != EINTR) return RegResult::AccessDenied;

  std::string bytes;
  struct stat info;
  // The file is read under the lock, so keys that another writer added since any earlier read are
  // kept.
  const ReadStatus status = ReadBytes(file, bytes, &info);
  if (status == ReadStatus::Failed) return RegResult::AccessDenied;
  RegFile hive(bytes);
  if (!edit(hive)) return RegResult::AccessDenied;
  // An edit that changed nothing writes nothing, as with CreateKey for a key that already exists.
  if (hive.Bytes() == bytes) return RegResult::Success;
  return ReplaceFile(file, dir.get(), hive.Bytes(), status == ReadStatus::Ok ? &info : nullptr)
             ? RegResult::Success
             : RegResult::AccessDenied;
}

}  // namespace selvar::platform
