// SPDX-License-Identifier: BSD-2-Clause
// Runs a fuzz target once over every file of the given corpus folders (or
// files): the regression replay of the committed corpora.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Drives the fuzz entry point without a fuzzing engine. Each argument becomes a list of files, and
// each file is read whole and passed to the target once. A failed FUZZ_CHECK aborts the process,
// so the closing count is printed only when no check failed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  size_t runs = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> files;
    const fs::path root(argv[i]);
    if (fs::is_directory(root)) {
      // Subfolders are not entered, and the order of the files is unspecified.
      for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else {
      // A path that does not exist also lands here and fails when opened below.
      files.push_back(root);
    }
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()),
                             bytes.size());
      ++runs;
    }
  }
  // Without this, an empty folder or a missing argument would pass as a successful replay.
  if (runs == 0) {
    std::fprintf(stderr, "no corpus files found\n");
    return 1;
  }
  std::printf("replayed %zu input(s)\n", runs);
  return 0;
}
