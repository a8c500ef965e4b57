// SPDX-License-Identifier: BSD-2-Clause
// A fresh folder per test, removed with what it holds, so that a file a
// test did not expect (a leftover temporary) shows in Names().
#ifndef GNSSREC_TESTS_CLI_SCRATCHFOLDER_H_
#define GNSSREC_TESTS_CLI_SCRATCHFOLDER_H_

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

namespace gnssrec::cli_test {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ =
        std::string(tmp ? tmp : "/tmp") + "/gnssrec-files-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    for (const std::string& n : Names()) {
      const std::string p = Path(n);
      struct stat st {};
      if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        ::rmdir(p.c_str());
      } else {
        ::unlink(p.c_str());
      }
    }
    ::rmdir(dir_.c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
      }
      ::closedir(d);
    }
    return names;
  }
  std::string dir_;
};

}  // namespace gnssrec::cli_test

#endif  // GNSSREC_TESTS_CLI_SCRATCHFOLDER_H_
