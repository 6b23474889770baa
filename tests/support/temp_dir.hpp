// Test support: a private folder under the system's temporary directory
// (TMPDIR when set) or a folder the test names, made when the record is and
// removed with everything in
// it when the record goes.  A test may take permissions away inside it:
// the removal gives the owner's back first.  A folder that cannot be made
// throws, which fails the test that wanted it; one that cannot be removed
// fails the test too, so no run leaves its files behind unnoticed.
#ifndef VORLANE_TESTS_SUPPORT_TEMP_DIR_HPP
#define VORLANE_TESTS_SUPPORT_TEMP_DIR_HPP

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorlane_test {

class TempDir
{
public:
  explicit TempDir (const char *prefix = "vorlane-test",
                    const std::filesystem::path &under
                    = std::filesystem::temp_directory_path())
  {
    std::string tmpl = (under / prefix).string() + ".XXXXXX";
    if (!mkdtemp (tmpl.data()))
      throw std::system_error (errno, std::generic_category(),
                               "mkdtemp " + tmpl);
    path = tmpl;
  }
  ~TempDir()
  {
    std::error_code ec;
    let_owner_in (path);
    std::filesystem::remove_all (path, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << path << ": " << ec.message();
  }
  TempDir (const TempDir &)            = delete;
  TempDir &operator= (const TempDir &) = delete;

  // The name `name` inside the folder.
  std::filesystem::path
  operator/ (const std::string &name) const
  {
    return path / name;
  }

  std::filesystem::path path; // the folder, absolute

private:
  // Gives the owner every permission on `dir` and the folders below it,
  // so that the removal may list and empty each one.
  static void
  let_owner_in (const std::filesystem::path &dir)
  {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions (dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const fs::directory_entry &e : fs::directory_iterator (dir, ec))
      if (fs::is_directory (e.symlink_status (ec))) let_owner_in (e.path());
  }
};

} // namespace vorlane_test

#endif
