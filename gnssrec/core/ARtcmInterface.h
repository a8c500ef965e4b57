// SPDX-License-Identifier: BSD-2-Clause
// ARtcmInterface: the host's interface of a record's sender.
//
// Opaque to the library: records store, copy and return a pointer to it,
// and never use, own or release it.
#ifndef GNSSREC_CORE_ARTCMINTERFACE_H_
#define GNSSREC_CORE_ARTCMINTERFACE_H_

namespace gnssrec {

class ARtcmInterface;

}  // namespace gnssrec

#endif  // GNSSREC_CORE_ARTCMINTERFACE_H_
