// Linked into every test binary: a temporary folder of this process's own,
// made before any test runs and removed when the process ends.  TMPDIR and
// TEST_TMPDIR name it, so that what the tests write below
// std::filesystem::temp_directory_path() or ::testing::TempDir() (folders
// named after a test, files named after the process) never meets the files
// of another run of the same tests on the machine.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ttestrunfolder {
public:
  ttestrunfolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "zek-tests-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    owner_ = ::getpid();
    ::setenv("TMPDIR", folder_.c_str(), 1);
    ::setenv("TEST_TMPDIR", folder_.c_str(), 1);
  }
  ~ttestrunfolder() {
    // A death test's child that ends by exit() runs this too: the folder
    // is its parent's, which goes on using it.
    if (::getpid() != owner_) return;
    // A test may have left the process in the folder.
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(folder_).parent_path(), error);
    std::filesystem::remove_all(folder_, error);
  }
  ttestrunfolder(const ttestrunfolder&) = delete;
  ttestrunfolder& operator=(const ttestrunfolder&) = delete;

private:
  std::string folder_;
  pid_t owner_ = 0;
};

const ttestrunfolder test_run_folder;

}  // namespace
