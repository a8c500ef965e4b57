// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/core/NotifyData.h"

namespace gnssrec {

const char* const NotifyData::ClassName = "NotifyData";

}  // namespace gnssrec
