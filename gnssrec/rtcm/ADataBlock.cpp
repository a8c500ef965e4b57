// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm/ADataBlock.h"

namespace gnssrec {

const char* const ADataBlock::ClassName = "ADataBlock";

}  // namespace gnssrec
