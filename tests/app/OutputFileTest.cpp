// Output files checked before a run: what is left on disk and the error's text.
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

// Gives each test a scratch folder holding the subfolder "folder" and old.csv with the text "old",
// so each case can show that the check left the disk as it was.
class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes apart, and remove_all clears
    // anything a previous process with the same id left behind.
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
      // A folder is listed by name alone and a regular file as name=content, so the setup reads
      // back as {"folder", "old.csv=old"}.
      entries.push_back(e.path().filename().string() +
                        (e.is_regular_file() ? "=" + std::string(std::istreambuf_iterator<char>(in), {}) : ""));
    }
    // directory_iterator yields entries in no fixed order, so they are sorted before comparing.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  fs::path dir_;
};

TEST_F(OutputFileTest, CheckedBeforeTheRun) {
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> error;  // the reason in the message (empty: any); none when it passes
    std::vector<std::string> entries;  // what the folder then holds
  };
  const std::vector<std::string> before = {"folder", "old.csv=old"};
  const Case cases[] = {
      {"new", Path("new.csv"), std::nullopt, before},
      {"existing: kept until the write", Path("old.csv"), std::nullopt, before},
      {"missing folder", Path("missing/r.csv"), "No such file or directory", before},
      {"a folder", Path("folder"), "Is a directory", before},
      {"below a file", Path("old.csv/r.csv"), "Not a directory", before},
      // Denied even to root; read-only where /sys is mounted so.
      {"a folder nobody may write in", "/sys/selvar-r.csv", "", before},
      {"empty path", "", "No such file or directory", before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      PrepareOutputFile(c.path, "report");
      EXPECT_FALSE(c.error) << "no error";
    } catch (const quorvel::Exception& e) {
      ASSERT_TRUE(c.error) << e.Message();
      const std::string start = "Cannot write the report " + c.path + ": ";
      // An empty reason checks only the prefix, because the /sys case's reason depends on how /sys
      // is mounted.
      if (c.error->empty()) {
        EXPECT_TRUE(e.Message().starts_with(start)) << e.Message();
      } else {
        EXPECT_EQ(e.Message(), start + *c.error + ".");
      }
    }
    // Runs after every case, whether it passed or threw: the existing old.csv must still hold
    // "old" and nothing may be created.
    EXPECT_EQ(Entries(), c.entries);
  }
}

}  // namespace
