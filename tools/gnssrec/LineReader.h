// Reading an input line by line without holding more than a cap of a line.
#ifndef GNSSREC_TOOLS_LINEREADER_H_
#define GNSSREC_TOOLS_LINEREADER_H_

#include <cstdint>
#include <istream>
#include <string>

namespace gnssrec::tool {

// Reads the next line of `in` into `line` without its "\n" or "\r\n". False
// at the end of the input (nothing read). A line longer than `cap` comes
// back as its first cap + 1 bytes, the rest skipped, so `line.size() > cap`
// tells it apart. `consumed` grows by the bytes taken from the input.
bool ReadCappedLine(std::istream& in, std::string& line, size_t cap,
                    uint64_t& consumed);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_LINEREADER_H_
