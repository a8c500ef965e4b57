// gnssrec pack: JSON Lines in, archive bytes out (the inverse of dump).
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "common.h"
#include "records.h"

namespace gnssrec::tool {

int RunPack(const PackOptions& options) {
  if (options.output.empty() && StdoutIsTerminal()) {
    std::cerr << "gnssrec pack: standard output is a terminal; give -o OUT\n";
    return kExitUsage;
  }
  std::string text, error;
  if (!ReadAll(options.file, text, error)) {
    std::cerr << "gnssrec pack: " << error << "\n";
    return kExitBadInput;
  }
  const std::string name =
      options.file.empty() || options.file == "-" ? "<stdin>" : options.file;
  std::string out;
  int exit_code = kExitOk;
  std::istringstream lines(text);
  std::string line;
  size_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded()) {
      std::cerr << name << ":" << number << ": not valid JSON\n";
      exit_code = kExitBadInput;
      continue;
    }
    RecordPtr record = RecordFromJson(j, error);
    if (!record) {
      std::cerr << name << ":" << number << ": " << error << "\n";
      exit_code = kExitBadInput;
      continue;
    }
    out += StoreRecord(*record);
  }
  if (options.output.empty()) {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "gnssrec pack: writing standard output failed\n";
      return kExitBadInput;
    }
  } else {
    std::ofstream file(options.output, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) {
      std::cerr << "gnssrec pack: cannot write " << options.output << "\n";
      return kExitBadInput;
    }
  }
  return exit_code;
}

}  // namespace gnssrec::tool
