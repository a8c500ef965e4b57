// SPDX-License-Identifier: BSD-2-Clause
// ARefCountMan: the host's instance counter.
//
// A host application class that derives from CWinApp and from ARefCountMan
// receives one AddInstance for every record constructed and one
// RemoveInstance for every record destroyed, with the record's class name.
// The calls arrive one at a time, under the process-wide instance lock; an
// implementation must not construct, copy or destroy a record inside them
// (the lock is not re-entrant).
#ifndef GNSSREC_CORE_AREFCOUNTMAN_H_
#define GNSSREC_CORE_AREFCOUNTMAN_H_

#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API ARefCountMan {
 public:
  // `reserved` is always 0. `className` is the record's NUL-terminated class
  // name, valid for the duration of the call. The results are ignored.
  virtual int AddInstance(int reserved, const char* className) = 0;
  virtual int RemoveInstance(int reserved, const char* className) = 0;

 protected:
  ARefCountMan() = default;
  ARefCountMan(const ARefCountMan&) = default;
  ARefCountMan& operator=(const ARefCountMan&) = default;
  // Not virtual: the counter is never destroyed through this interface, and
  // its virtual table holds exactly the two operations above.
  ~ARefCountMan() = default;
};

}  // namespace gnssrec

#endif  // GNSSREC_CORE_AREFCOUNTMAN_H_
