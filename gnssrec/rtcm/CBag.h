// SPDX-License-Identifier: BSD-2-Clause
// CBag<T>: an ordered bag of values in contiguous storage.
//
// Elements keep the order in which they were added, duplicates included, and
// lie contiguously, so GetData() hands them out as an array of GetSize()
// elements. Indices are 0-based ints.
//
// Out-of-contract calls are the caller's fault: an index outside the bag,
// removing from an empty bag, a negative size. A debug build stops on an
// assertion that names the call. A release build never touches memory
// outside the bag for them: an index outside ends the process (std::abort)
// rather than returning a stray reference, removing from an empty bag does
// nothing, and a negative size counts as 0.
#ifndef GNSSREC_RTCM_CBAG_H_
#define GNSSREC_RTCM_CBAG_H_

#include <cassert>
#include <cstdlib>
#include <vector>

namespace gnssrec {

template <typename T>
class CBag {
 public:
  CBag() = default;
  CBag(const CBag& other) : items_(other.items_) {}
  virtual ~CBag() = default;

  virtual int GetSize() const { return static_cast<int>(items_.size()); }
  virtual void RemoveAll() { items_.clear(); }
  // Appends a copy; returns its index (the new count minus 1).
  virtual int Add(const T& value) {
    items_.push_back(value);
    return static_cast<int>(items_.size()) - 1;
  }
  virtual T& ElementAt(int index) {
    assert(Inside(index) && "CBag::ElementAt: index outside the bag");
    if (!Inside(index)) std::abort();
    return items_[static_cast<size_t>(index)];
  }
  virtual const T& GetAt(int index) const {
    assert(Inside(index) && "CBag::GetAt: index outside the bag");
    if (!Inside(index)) std::abort();
    return items_[static_cast<size_t>(index)];
  }
  virtual int ItemCount() const { return static_cast<int>(items_.size()); }
  virtual void RemoveTail() {
    assert(!items_.empty() && "CBag::RemoveTail on an empty bag");
    if (!items_.empty()) items_.pop_back();
  }
  virtual void RemoveHead() {
    assert(!items_.empty() && "CBag::RemoveHead on an empty bag");
    if (!items_.empty()) items_.erase(items_.begin());
  }
  // Grows with copies of `fill` or cuts from the end to `count` elements.
  virtual void SetSize(int count, T fill) {
    assert(count >= 0 && "CBag::SetSize with a negative size");
    items_.resize(count > 0 ? static_cast<size_t>(count) : 0, fill);
  }

  // The first element, or null when the bag is empty; valid until the bag
  // next changes.
  const T* GetData() const { return items_.empty() ? nullptr : items_.data(); }

  // This bag becomes a copy of `other`, order and duplicates included.
  CBag& operator=(const CBag& other) {
    if (this != &other) {
      RemoveAll();
      for (int i = 0; i < other.GetSize(); ++i) Add(other.GetAt(i));
    }
    return *this;
  }

 private:
  bool Inside(int index) const {
    return static_cast<unsigned>(index) < items_.size();
  }

  std::vector<T> items_;
};

}  // namespace gnssrec

#endif  // GNSSREC_RTCM_CBAG_H_
