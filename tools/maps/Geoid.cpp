// SPDX-License-Identifier: BSD-2-Clause
#include "maps/Geoid.h"

#include <dlfcn.h>
#include <proj.h>

#include <cmath>

namespace gnssrec::tool {
namespace {

// The tool is not linked to PROJ, whose library brings some thirty others
// that every command would load: the geoid opens it when a model is first
// asked for. These are the PROJ functions it calls, each under its own name
// and with the type <proj.h> declares, so that every call is checked as a
// linked one is.
// clang-format off
#define GNSSREC_PROJ_FUNCTIONS(X)     \
  X(proj_context_create)              \
  X(proj_context_destroy)             \
  X(proj_context_set_enable_network)  \
  X(proj_log_level)                   \
  X(proj_context_errno)               \
  X(proj_context_errno_string)        \
  X(proj_create)                      \
  X(proj_destroy)                     \
  X(proj_coord)                       \
  X(proj_torad)                       \
  X(proj_trans)                       \
  X(proj_errno)                       \
  X(proj_errno_reset)
// clang-format on

struct ProjApi {
#define GNSSREC_PROJ_MEMBER(name) decltype(&::name) name = nullptr;
  GNSSREC_PROJ_FUNCTIONS(GNSSREC_PROJ_MEMBER)
#undef GNSSREC_PROJ_MEMBER
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function,
          std::string& error) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    error =
        std::string("PROJ's library " GNSSREC_PROJ_SONAME " has no ") + name;
    return false;
  }
  function = reinterpret_cast<Function>(symbol);
  return true;
}

// The Debian package that ships a library: its name before ".so." with the
// version after it ("libproj.so.25": "libproj25").
std::string PackageOf(const std::string& soname) {
  const size_t so = soname.find(".so.");
  if (so == std::string::npos) return soname;
  return soname.substr(0, so) + soname.substr(so + 4);
}

struct LoadedProj {
  ProjApi api;
  std::string error;  // empty once every function was found
};

LoadedProj Load() {
  LoadedProj loaded;
  // Loaded for the rest of the run: PROJ keeps state of its own (its grid
  // cache, its database handles) until the process ends.
  void* library = dlopen(GNSSREC_PROJ_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    loaded.error = "cannot load PROJ's library " GNSSREC_PROJ_SONAME
                   " (Debian package " +
                   PackageOf(GNSSREC_PROJ_SONAME) +
                   "): " + (why != nullptr ? why : "unknown reason");
    return loaded;
  }
#define GNSSREC_PROJ_BIND(name)                               \
  if (!Bind(library, #name, loaded.api.name, loaded.error)) { \
    loaded.api = ProjApi();                                   \
    return loaded;                                            \
  }
  GNSSREC_PROJ_FUNCTIONS(GNSSREC_PROJ_BIND)
#undef GNSSREC_PROJ_BIND
  return loaded;
}

// PROJ's functions, its library opened on the first call (by one thread
// when several ask at once). Null with `error` set when the library cannot
// be loaded or lacks one of them; every later call gives the same answer.
const ProjApi* ProjFunctions(std::string& error) {
  static const LoadedProj loaded = Load();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace

struct GeoidModel::Proj {
  const ProjApi& api;
  PJ_CONTEXT* context = nullptr;
  PJ* grid = nullptr;
  explicit Proj(const ProjApi& a) : api(a) {}
  ~Proj() {
    if (grid != nullptr) api.proj_destroy(grid);
    if (context != nullptr) api.proj_context_destroy(context);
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
  const ProjApi* api = ProjFunctions(error);
  if (api == nullptr) return nullptr;
  auto proj = std::make_unique<Proj>(*api);
  proj->context = api->proj_context_create();
  if (proj->context == nullptr) {
    error = "PROJ: cannot create a context";
    return nullptr;
  }
  // Never fetch a grid from the network: the grid comes from proj-data.
  api->proj_context_set_enable_network(proj->context, 0);
  api->proj_log_level(proj->context, PJ_LOG_NONE);
  // A vertical shift of a zero height by +1 times the grid value gives the
  // undulation itself; input in radians, longitude first.
  proj->grid = api->proj_create(proj->context,
                                "+proj=vgridshift +grids=egm96_15.gtx "
                                "+multiplier=1");
  if (proj->grid == nullptr) {
    error = std::string(
                "PROJ cannot open the grid egm96_15.gtx (Debian "
                "package proj-data): ") +
            api->proj_context_errno_string(
                proj->context, api->proj_context_errno(proj->context));
    return nullptr;
  }
  return std::unique_ptr<GeoidModel>(new GeoidModel(std::move(proj)));
}

bool GeoidModel::Undulation(double lat_deg, double lon_deg, double& n) {
  if (!std::isfinite(lat_deg) || !std::isfinite(lon_deg)) return false;
  const ProjApi& api = proj_->api;
  PJ_COORD c =
      api.proj_coord(api.proj_torad(lon_deg), api.proj_torad(lat_deg), 0, 0);
  api.proj_errno_reset(proj_->grid);
  const PJ_COORD out = api.proj_trans(proj_->grid, PJ_FWD, c);
  if (api.proj_errno(proj_->grid) != 0 || !std::isfinite(out.xyz.z))
    return false;
  n = out.xyz.z;
  return true;
}

}  // namespace gnssrec::tool
