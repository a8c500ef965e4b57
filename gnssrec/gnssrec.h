// SPDX-License-Identifier: BSD-2-Clause
// gnssrec: notification records of a GNSS reference-station network service.
//
// The umbrella header: every public class of the library.
#ifndef GNSSREC_GNSSREC_H_
#define GNSSREC_GNSSREC_H_

#include "gnssrec/core/ARefCountMan.h"
#include "gnssrec/core/ARtcmInterface.h"
#include "gnssrec/core/NotifyData.h"
#include "gnssrec/core/RecordPtr.h"
#include "gnssrec/core/RecordRegistry.h"
#include "gnssrec/core/RefCount.h"
#include "gnssrec/core/SOArchive.h"
#include "gnssrec/nmea/ANmeaRecord.h"
#include "gnssrec/nmea/ANmeaType.h"
#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/CWinApp.h"
#include "gnssrec/platform/Clock.h"
#include "gnssrec/platform/SystemTime.h"
#include "gnssrec/rtcm/ADataBlock.h"
#include "gnssrec/rtcm/ARtcmCorrection.h"
#include "gnssrec/rtcm/CBag.h"
#include "gnssrec/rtcm/RtcmCorrection.h"
#include "gnssrec/rtcm3/Rtcm3Descriptor.h"
#include "gnssrec/rtcm3/Rtcm3Frame.h"
#include "gnssrec/rtcm3/Rtcm3FrameReader.h"
#include "gnssrec/rtcm3/Rtcm3GlonassBiases.h"
#include "gnssrec/rtcm3/Rtcm3MsmHeader.h"
#include "gnssrec/rtcm3/Rtcm3StationPosition.h"
#include "gnssrec/rtcm3/Rtcm3Status.h"
#include "gnssrec/rtcm3/Wgs84.h"
#include "gnssrec/stations/ADColRecord.h"
#include "gnssrec/stations/ANetStationList.h"
#include "gnssrec/stations/NDColRecord.h"
#include "gnssrec/stations/NetStationInfo.h"
#include "gnssrec/stations/NetStationList.h"
#include "gnssrec/status/ARtcmOnlineStatus.h"
#include "gnssrec/status/AVRPStatus.h"
#include "gnssrec/status/CRtcmOnlineStatus.h"
#include "gnssrec/status/CVRPStatus.h"
#include "gnssrec/time/Gps_Time.h"
#include "gnssrec/time/mTime.h"
#include "gnssrec/version.h"

#endif  // GNSSREC_GNSSREC_H_
