// SPDX-License-Identifier: BSD-2-Clause
// RecordPtr: an owner for records.
//
// Records end with Delete(), never with delete: their destructors are not
// public. RecordPtr is a std::unique_ptr whose deleter calls Delete(), so
// C++ callers get RAII over the same interface hosts use.
#ifndef GNSSREC_CORE_RECORDPTR_H_
#define GNSSREC_CORE_RECORDPTR_H_

#include <memory>

#include "gnssrec/core/NotifyData.h"

namespace gnssrec {

// Ends a record with Delete(); a null pointer is left alone.
struct RecordDeleter {
  void operator()(NotifyData* record) const {
    if (record != nullptr) record->Delete();
  }
};

// Owns one record of class T (or any class, as NotifyData).
template <typename T = NotifyData>
using RecordPtr = std::unique_ptr<T, RecordDeleter>;

}  // namespace gnssrec

#endif  // GNSSREC_CORE_RECORDPTR_H_
