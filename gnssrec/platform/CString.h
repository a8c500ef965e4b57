// SPDX-License-Identifier: BSD-2-Clause
// CString: the counted 8-bit text every record holds.
//
// A stand-in for the string class the record texts were written against: a
// counted sequence of bytes (any byte, NUL included), copied by value, with
// the handful of operations the records use. Host code written for that
// platform reads it through GetString() or the implicit conversion to
// const char*; new code can use the std::string / std::string_view bridges.
//
// A derived class that keeps something computed from its own text (the NMEA
// record keeps the positions of its fields) installs a change hook: every
// operation of this class that changes the text calls it afterwards, also
// when the derived object is changed through a CString reference. Copies
// never take the hook over: it belongs to the object, not to the value.
#ifndef GNSSREC_PLATFORM_CSTRING_H_
#define GNSSREC_PLATFORM_CSTRING_H_

#include <string>
#include <string_view>

#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API CString {
 public:
  CString() = default;
  // Copies the NUL-terminated text; a null pointer gives an empty text.
  CString(const char* text);  // NOLINT(google-explicit-constructor)
  // Copies `length` bytes from `text` (NUL bytes included).
  CString(const char* text, int length);
  explicit CString(std::string_view text) : text_(text) {}
  explicit CString(std::string text) : text_(std::move(text)) {}
  CString(const CString& other) : text_(other.text_) {}
  // The source is left empty (its hook, if any, is told).
  CString(CString&& other) noexcept : text_(std::move(other.text_)) {
    other.text_.clear();
    other.Changed(0);
  }
  ~CString() = default;

  CString& operator=(const CString& other) {
    text_ = other.text_;
    Changed(0);
    return *this;
  }
  // The source is left empty (its hook, if any, is told).
  CString& operator=(CString&& other) noexcept {
    if (this == &other) return *this;
    text_ = std::move(other.text_);
    Changed(0);
    other.text_.clear();
    other.Changed(0);
    return *this;
  }
  // Replaces the text with a copy of the NUL-terminated `text` (null: empty).
  CString& operator=(const char* text);

  // Appends one byte.
  CString& operator+=(char c) {
    const size_t kept = text_.size();
    text_.push_back(c);
    Changed(kept);
    return *this;
  }
  CString& operator+=(const CString& other) {
    const size_t kept = text_.size();
    text_ += other.text_;
    Changed(kept);
    return *this;
  }
  // Appends `length` bytes of `bytes`.
  CString& Append(const char* bytes, size_t length) {
    const size_t kept = text_.size();
    text_.append(bytes, length);
    Changed(kept);
    return *this;
  }

  // The first `count` bytes (the whole text when it is shorter; empty for a
  // count of 0 or less).
  CString Left(int count) const;
  // The bytes from position `first` to the end (empty when `first` is at or
  // past the end; a negative `first` counts as 0).
  CString Mid(int first) const;
  // At most `count` bytes from position `first`.
  CString Mid(int first, int count) const;
  // Removes every leading byte that appears in the NUL-terminated `set`.
  CString& TrimLeft(const char* set);
  // Makes the text empty.
  void Empty() {
    text_.clear();
    Changed(0);
  }

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  // The byte at `index`; the caller keeps 0 <= index < GetLength().
  char GetAt(int index) const { return text_[static_cast<size_t>(index)]; }
  char operator[](int index) const { return GetAt(index); }

  // The characters, always followed by a NUL byte; valid until the text
  // changes. A text holding NUL bytes reads as C text only up to the first.
  const char* GetString() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT

  // Case-insensitive comparison in the manner of the C library's stricmp:
  // the two texts are compared as C texts (up to the first NUL byte), ASCII
  // letters folded to lower case whatever the process locale. Returns < 0,
  // 0 or > 0.
  int CompareNoCase(const char* other) const;

  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }

 protected:
  // Called with this object after each change of its text; `kept` is the
  // number of leading bytes the change left as they were (the old length
  // for an append, 0 otherwise).
  using ChangeHook = void (*)(CString& self, size_t kept);
  // Installs the hook of this object (null: none). Called by a derived
  // constructor; the hook is not called for the text the object has now.
  void SetChangeHook(ChangeHook hook) { hook_ = hook; }

 private:
  void Changed(size_t kept) {
    if (hook_ != nullptr) hook_(*this, kept);
  }

  std::string text_;
  ChangeHook hook_ = nullptr;
};

// Equality compares every byte of both texts (lengths included).
inline bool operator==(const CString& a, const CString& b) {
  return a.view() == b.view();
}
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
// Comparison with a NUL-terminated text (a null pointer is the empty text).
GNSSREC_API bool operator==(const CString& a, const char* b);
inline bool operator==(const char* a, const CString& b) { return b == a; }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(b == a); }

}  // namespace gnssrec

#endif  // GNSSREC_PLATFORM_CSTRING_H_
