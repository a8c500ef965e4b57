// SPDX-License-Identifier: BSD-2-Clause
// Geoid undulations from a PROJ vertical grid, to fill the GGA separation a
// receiver left empty.
#ifndef GNSSREC_TOOLS_MAPS_GEOID_H_
#define GNSSREC_TOOLS_MAPS_GEOID_H_

#include <memory>
#include <string>

namespace gnssrec::tool {

class GeoidModel {
 public:
  // The model called `name` ("egm96": PROJ's egm96_15.gtx, the 15' grid of
  // EGM96). PROJ's library is opened by the first call that gets this far,
  // and stays loaded. Null with `error` set when the name is unknown, PROJ's
  // library cannot be loaded (the error names it and says why) or PROJ
  // cannot find or read the grid.
  static std::unique_ptr<GeoidModel> Open(const std::string& name,
                                          std::string& error);
  ~GeoidModel();
  GeoidModel(const GeoidModel&) = delete;
  GeoidModel& operator=(const GeoidModel&) = delete;

  // The height of the geoid above the WGS 84 ellipsoid at a position in
  // degrees, bilinear between grid nodes. False (n untouched) outside the
  // grid or for a position that is not finite.
  bool Undulation(double lat_deg, double lon_deg, double& n);

 private:
  struct Proj;
  explicit GeoidModel(std::unique_ptr<Proj> proj);
  std::unique_ptr<Proj> proj_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_GEOID_H_
