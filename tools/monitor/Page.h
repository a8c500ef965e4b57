// SPDX-License-Identifier: BSD-2-Clause
// The monitor's page: its HTML, script and style, served as they are.
#ifndef GNSSREC_TOOLS_MONITOR_PAGE_H_
#define GNSSREC_TOOLS_MONITOR_PAGE_H_

namespace gnssrec::tool::monitor {

extern const char kPageHtml[];
extern const char kPageScript[];
extern const char kPageStyle[];

}  // namespace gnssrec::tool::monitor

#endif  // GNSSREC_TOOLS_MONITOR_PAGE_H_
