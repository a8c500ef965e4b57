// SPDX-License-Identifier: BSD-2-Clause
#include "maps/Geoid.h"

#include <proj.h>

#include <cmath>

namespace gnssrec::tool {

struct GeoidModel::Proj {
  PJ_CONTEXT* context = nullptr;
  PJ* grid = nullptr;
  ~Proj() {
    if (grid != nullptr) proj_destroy(grid);
    if (context != nullptr) proj_context_destroy(context);
  }
};

GeoidModel::GeoidModel(std::unique_ptr<Proj> proj) : proj_(std::move(proj)) {}
GeoidModel::~GeoidModel() = default;

std::unique_ptr<GeoidModel> GeoidModel::Open(const std::string& name,
                                             std::string& error) {
  if (name != "egm96") {
    error = "unknown geoid model \"" + name + "\" (known: egm96)";
    return nullptr;
  }
  auto proj = std::make_unique<Proj>();
  proj->context = proj_context_create();
  if (proj->context == nullptr) {
    error = "PROJ: cannot create a context";
    return nullptr;
  }
  // Never fetch a grid from the network: the grid comes from proj-data.
  proj_context_set_enable_network(proj->context, 0);
  proj_log_level(proj->context, PJ_LOG_NONE);
  // A vertical shift of a zero height by +1 times the grid value gives the
  // undulation itself; input in radians, longitude first.
  proj->grid = proj_create(proj->context,
                           "+proj=vgridshift +grids=egm96_15.gtx "
                           "+multiplier=1");
  if (proj->grid == nullptr) {
    error = std::string(
                "PROJ cannot open the grid egm96_15.gtx (Debian "
                "package proj-data): ") +
            proj_context_errno_string(proj->context,
                                      proj_context_errno(proj->context));
    return nullptr;
  }
  return std::unique_ptr<GeoidModel>(new GeoidModel(std::move(proj)));
}

bool GeoidModel::Undulation(double lat_deg, double lon_deg, double& n) {
  if (!std::isfinite(lat_deg) || !std::isfinite(lon_deg)) return false;
  PJ_COORD c = proj_coord(proj_torad(lon_deg), proj_torad(lat_deg), 0, 0);
  proj_errno_reset(proj_->grid);
  const PJ_COORD out = proj_trans(proj_->grid, PJ_FWD, c);
  if (proj_errno(proj_->grid) != 0 || !std::isfinite(out.xyz.z)) return false;
  n = out.xyz.z;
  return true;
}

}  // namespace gnssrec::tool
