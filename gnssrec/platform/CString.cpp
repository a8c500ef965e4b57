// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/platform/CString.h"

#include <cstring>

namespace gnssrec {
namespace {

// Builds, cuts, trims and compares byte texts held in a std::string. The cutting methods return
// new objects and leave the source alone. Assignment and trimming finish their change first and
// then call Changed(0), so a hook sees the new text.
char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

CString::CString(const char* text) {
  if (text != nullptr) text_.assign(text);
}

CString::CString(const char* text, int length) {
  // A negative length must stop here, since the cast to size_t would make it huge.
  if (text != nullptr && length > 0) {
    text_.assign(text, static_cast<size_t>(length));
  }
}

CString& CString::operator=(const char* text) {
  if (text == nullptr) {
    text_.clear();
  } else {
    text_.assign(text);
  }
  Changed(0);
  return *this;
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(std::string_view(text_).substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
  if (first < 0) first = 0;
  // substr throws when the start lies past the end, so this test comes first.
  if (static_cast<size_t>(first) >= text_.size()) return CString();
  return CString(std::string_view(text_).substr(static_cast<size_t>(first)));
}

CString CString::Mid(int first, int count) const {
  // The count is not shortened: Mid(-2, 3) of "ABCDE" gives "ABC".
  if (first < 0) first = 0;
  if (count <= 0 || static_cast<size_t>(first) >= text_.size()) {
    return CString();
  }
  return CString(std::string_view(text_).substr(static_cast<size_t>(first),
                                                static_cast<size_t>(count)));
}

CString& CString::TrimLeft(const char* set) {
  if (set == nullptr || *set == '\0') return *this;
  size_t n = 0;
  // strchr also matches the set's own terminator, so a NUL in the text has to end the loop
  // explicitly.
  while (n < text_.size() && text_[n] != '\0' &&
         std::strchr(set, text_[n]) != nullptr) {
    ++n;
  }
  if (n > 0) {
    text_.erase(0, n);
    Changed(0);
  }
  return *this;
}

int CString::CompareNoCase(const char* other) const {
  const char* a = text_.c_str();
  const char* b = other != nullptr ? other : "";
  for (;; ++a, ++b) {
    // Compared as unsigned, bytes from 0x80 up sort after ASCII.
    const unsigned char ca = static_cast<unsigned char>(FoldAscii(*a));
    const unsigned char cb = static_cast<unsigned char>(FoldAscii(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

bool operator==(const CString& a, const char* b) {
  return a.view() == std::string_view(b != nullptr ? b : "");
}

}  // namespace gnssrec
