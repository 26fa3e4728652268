// Output files checked or created before a run: what is left on disk and the error's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/OutputFile.h"

using namespace selvar;
namespace fs = std::filesystem;

namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("selvar-output-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "old.csv") << "old";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The folder's entries, "name=content" for files.
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::ifstream in(e.path());
      entries.push_back(e.path().filename().string() +
                        (e.is_regular_file() ? "=" + std::string(std::istreambuf_iterator<char>(in), {}) : ""));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, CheckedOrCreatedBeforeTheRun) {
  struct Case {
    const char* what;
    std::string path;
    TOutputFile mode;
    std::optional<std::string> error;  // the reason in the message (empty: any); none when it passes
    std::vector<std::string> entries;  // what the folder then holds
  };
  const std::vector<std::string> before = {"folder", "old.csv=old"};
  const Case cases[] = {
      {"replaced, new", Path("new.csv"), TOutputFile::Replaced, std::nullopt, before},
      {"replaced, existing: kept until the write", Path("old.csv"), TOutputFile::Replaced, std::nullopt, before},
      {"replaced, missing folder", Path("missing/r.csv"), TOutputFile::Replaced, "No such file or directory", before},
      {"replaced, a folder", Path("folder"), TOutputFile::Replaced, "Is a directory", before},
      {"replaced, below a file", Path("old.csv/r.csv"), TOutputFile::Replaced, "Not a directory", before},
      // Denied even to root; read-only where /sys is mounted so.
      {"replaced, a folder nobody may write in", "/sys/selvar-r.csv", TOutputFile::Replaced, "", before},
      {"new, created empty", Path("journal"), TOutputFile::New, std::nullopt, {"folder", "journal=", "old.csv=old"}},
      {"new, existing: never overwritten", Path("old.csv"), TOutputFile::New, "File exists", before},
      {"new, missing folder", Path("missing/j"), TOutputFile::New, "No such file or directory", before},
      {"empty path", "", TOutputFile::Replaced, "No such file or directory", before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "journal");
    try {
      PrepareOutputFile(c.path, "journal", c.mode);
      EXPECT_FALSE(c.error) << "no error";
    } catch (const quorvel::Exception& e) {
      ASSERT_TRUE(c.error) << e.Message();
      const std::string start = "Cannot write the journal " + c.path + ": ";
      if (c.error->empty()) {
        EXPECT_TRUE(e.Message().starts_with(start)) << e.Message();
      } else {
        EXPECT_EQ(e.Message(), start + *c.error + ".");
      }
    }
    EXPECT_EQ(Entries(), c.entries);
  }
}

}  // namespace
