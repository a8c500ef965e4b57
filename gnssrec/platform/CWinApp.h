// SPDX-License-Identifier: BSD-2-Clause
// CWinApp: the host's application object.
//
// A host derives its application class from CWinApp (and from ARefCountMan
// when it wants the record instances counted) and creates one object of it.
// While that object lives it is the process's current application object,
// which AfxGetApp() returns; the instance accounting looks it up anew on
// every report.
#ifndef GNSSREC_PLATFORM_CWINAPP_H_
#define GNSSREC_PLATFORM_CWINAPP_H_

#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API CWinApp {
 public:
  // Makes this object the current application object.
  CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  // Clears the current application object if it is this one.
  virtual ~CWinApp();
};

// The current application object, or null when there is none.
GNSSREC_API CWinApp* AfxGetApp();

}  // namespace gnssrec

#endif  // GNSSREC_PLATFORM_CWINAPP_H_
