/*
 * Takes bytes straight from the stream buffer, so an overlong line costs time but no memory past
 * cap + 1 bytes.
 */
#include "LineReader.h"

namespace gnssrec::tool {

bool ReadCappedLine(std::istream& in, std::string& line, size_t cap,
                    uint64_t& consumed) {
  line.clear();
  bool any = false;
  std::streambuf* buf = in.rdbuf();
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      break;
    }
    any = true;
    ++consumed;
    if (c == '\n') break;
    if (line.size() <= cap) line.push_back(static_cast<char>(c));
  }
  // An overlong line keeps its '\r': dropping it would bring the size back to cap and hide the
  // cut.
  if (!line.empty() && line.back() == '\r' && line.size() <= cap)
    line.pop_back();
  return any;
}

}  // namespace gnssrec::tool
