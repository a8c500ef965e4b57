// SPDX-License-Identifier: BSD-2-Clause
// Sessions of NMEA sentences into columns, without the GIL: a whole file at
// once, or fed in blocks and taken in frames of rows (gnssrec.iter_decode).
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Limits.h"
#include "toolkit/Sentences.h"

namespace gnssrec::python {
namespace {

constexpr int64_t kMissing = std::numeric_limits<int64_t>::min();
constexpr int64_t kNaT = std::numeric_limits<int64_t>::min();  // NumPy's
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The kinds the tool names, in the order of their codes: the library's
// types, each known header refused for its comma count ("GGA?"), UNKNOWN.
constexpr const char* kKinds[] = {
    "GGA",          "GGK",          "ADV110",       "CMD_DATA",
    "CMD_REF_MOV",  "CMD_REF_DIST", "USER",         "CMD_OPTIONS",
    "CMD_STATUS",   "CMD_STATIONS", "CMD_NETWORK",  "CMD_EVENTS",
    "GPUID",        "MRES",         "GGA?",         "GGK?",
    "ADV110?",      "CMD_DATA?",    "CMD_REF_MOV?", "CMD_REF_DIST?",
    "USER?",        "CMD_OPTIONS?", "CMD_STATUS?",  "CMD_STATIONS?",
    "CMD_NETWORK?", "CMD_EVENTS?",  "GPUID?",       "MRES?",
    "UNKNOWN"};
constexpr int8_t kUnknownKind = std::size(kKinds) - 1;
// The checksum states in the order of their codes.
constexpr const char* kChecksums[] = {"ok", "bad", "none"};

int8_t ChecksumCode(tool::ChecksumState state) {
  switch (state) {
    case tool::ChecksumState::kGood:
      return 0;
    case tool::ChecksumState::kBad:
      return 1;
    case tool::ChecksumState::kAbsent:
      break;
  }
  return 2;
}

int8_t NameCode(const char* name) {
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    if (std::strcmp(kKinds[i], name) == 0) return static_cast<int8_t>(i);
  }
  return kUnknownKind;
}

// The code of the kind the tool shows for a sentence of library type `type`:
// a known type's straight from a table, an unknown one's by its name.
int8_t KindCode(ANmeaType::Types type, std::string_view text) {
  constexpr int kTypes = ANmeaType::NMEA_MRES + 1;
  static const std::array<int8_t, kTypes> kByType = [] {
    std::array<int8_t, kTypes> codes{};
    for (int t = 0; t < kTypes; ++t) {
      codes[t] =
          NameCode(tool::SentenceKindName(static_cast<ANmeaType::Types>(t)));
    }
    return codes;
  }();
  if (type != ANmeaType::NMEA_UNKNOWN && type >= 0 && type < kTypes) {
    return kByType[type];
  }
  return NameCode(tool::ShownKind(type, text));
}

// Milliseconds from 1970-01-01 to the GPS epoch 1980-01-06.
constexpr int64_t kGpsEpochUnixMs = 315964800000;

// GPS-scale calendar seconds as nanoseconds since 1970-01-01 (UTC, no leap
// seconds), to the millisecond as the tool shows the instant; NaT outside
// what datetime64[ns] holds (the years 1678 ... 2261).
int64_t UnixNanoseconds(double gps_seconds) {
  const double ms = std::nearbyint(gps_seconds * 1000.0);
  // |unix ms| < 9.2e12 keeps ns inside int64; NaN fails both tests.
  constexpr double kLimit = 9.2e12;
  if (!(ms + static_cast<double>(kGpsEpochUnixMs) < kLimit &&
        ms + static_cast<double>(kGpsEpochUnixMs) > -kLimit)) {
    return kNaT;
  }
  return (static_cast<int64_t>(ms) + kGpsEpochUnixMs) * 1000000;
}

// The columns of decoded lines, one entry per line.
struct Columns {
  std::vector<int64_t> line;
  std::vector<int8_t> kind, checksum;  // codes into kKinds, kChecksums
  std::vector<double> lat, lon, height, time_of_day, dop;
  std::vector<int64_t> time;  // ns since 1970 (kNaT: the date is unknown)
  std::vector<int64_t> quality, sats;  // kMissing where absent
  std::vector<double> age;             // GGA: age of the corrections
  std::vector<int64_t> station;        // GGA and CMD_REF_MOV: the station

  size_t size() const { return line.size(); }
};

// Moves the first `n` entries of `from` into a new vector.
template <typename T>
std::vector<T> TakeFront(std::vector<T>& from, size_t n) {
  std::vector<T> out(from.begin(), from.begin() + static_cast<ptrdiff_t>(n));
  from.erase(from.begin(), from.begin() + static_cast<ptrdiff_t>(n));
  return out;
}

// Decodes lines as the tool's nmea command does, keeping what later lines
// need: a GGA is dated by the reference, else, once a GGK gave a date, by the
// last dated fix (the day within half a day of it, as the tool's maps date
// their fixes), else it has only its time of day.
class Session {
 public:
  Session(std::optional<tool::GgaReference> reference, bool degrees)
      : holder_(new CNmeaRecord), reference_(reference), degrees_(degrees) {}

  // Decodes the whole lines of `bytes`, keeping a line that goes on past
  // them for the next call.
  void Feed(std::string_view bytes) {
    const size_t keep = tool::kMaxLineBytes + 1;
    while (!bytes.empty()) {
      const size_t nl = bytes.find('\n');
      const std::string_view part = bytes.substr(0, nl);
      if (nl != std::string_view::npos && !pending_any_) {
        // The common case: a whole line inside the block.
        AddRaw(part.substr(0, keep), part.size() > keep);
      } else {
        pending_any_ = true;
        const size_t room = keep - pending_.size();
        pending_.append(part.data(), std::min(room, part.size()));
        too_long_ = too_long_ || part.size() > room;
        if (nl != std::string_view::npos) {
          AddRaw(pending_, too_long_);
          pending_.clear();
          pending_any_ = too_long_ = false;
        }
      }
      if (nl == std::string_view::npos) break;
      bytes.remove_prefix(nl + 1);
    }
  }

  // Decodes a last line without a line end, if any.
  void Finish() {
    if (pending_any_) AddRaw(pending_, too_long_);
    pending_.clear();
    pending_any_ = too_long_ = false;
  }

  // One line given by itself (its line end, if any, is dropped).
  void AddLine(std::string_view text) { AddRaw(text, false); }

  // Reads `file` to its end. Returns 0, kGzip for a file that starts with
  // the gzip magic (nothing decoded then), kInterrupted when `interrupted`
  // said so between blocks (a few milliseconds of work each), or the errno
  // of a failed read.
  static constexpr int kGzip = -1;
  static constexpr int kInterrupted = -2;
  int ReadFile(std::FILE* file, bool (*interrupted)()) {
    std::vector<char> block(1 << 18);
    for (bool first = true;; first = false) {
      if (interrupted()) return kInterrupted;
      const size_t got = std::fread(block.data(), 1, block.size(), file);
      if (got == 0) break;
      if (first && got >= 2 && block[0] == '\x1f' && block[1] == '\x8b') {
        return kGzip;
      }
      Feed(std::string_view(block.data(), got));
    }
    if (std::ferror(file)) return errno != 0 ? errno : EIO;
    Finish();
    return 0;
  }

  size_t rows() const { return out_.size(); }
  bool degrees() const { return degrees_; }

  // The first `n` decoded rows (all for n beyond them), and the numbers of
  // the lines skipped for their length since the last Take.
  Columns Take(size_t n, std::vector<int64_t>& skipped) {
    skipped.swap(skipped_);
    skipped_.clear();
    if (n >= out_.size()) return std::exchange(out_, Columns());
    Columns c;
    c.line = TakeFront(out_.line, n);
    c.kind = TakeFront(out_.kind, n);
    c.checksum = TakeFront(out_.checksum, n);
    c.lat = TakeFront(out_.lat, n);
    c.lon = TakeFront(out_.lon, n);
    c.height = TakeFront(out_.height, n);
    c.time_of_day = TakeFront(out_.time_of_day, n);
    c.dop = TakeFront(out_.dop, n);
    c.time = TakeFront(out_.time, n);
    c.quality = TakeFront(out_.quality, n);
    c.sats = TakeFront(out_.sats, n);
    c.age = TakeFront(out_.age, n);
    c.station = TakeFront(out_.station, n);
    return c;
  }

 private:
  // One raw line as read, without its '\n' (possibly ending in CRs); lines
  // longer than the tool's cap are counted but not decoded.
  void AddRaw(std::string_view text, bool too_long) {
    ++lines_;
    text = tool::WithoutLineEnd(text);
    if (too_long || text.size() > tool::kMaxLineBytes) {
      skipped_.push_back(lines_);
      return;
    }
    Add(lines_, text);
  }

  void Add(int64_t line_number, std::string_view text) {
    CNmeaRecord& r = *holder_;
    r = CString(text);
    const ANmeaType::Types type = r.GetType();
    double lat = kNaN, lon = kNaN, h = kNaN, tod = kNaN, dop = kNaN;
    int64_t quality = kMissing, sats = kMissing, time = kNaT;
    double age = kNaN;
    int64_t station = kMissing;
    double x = 0, a = 0, b = 0, c = 0;
    int n = 0;
    const double angle = degrees_ ? tool::kRadToDeg : 1.0;
    auto position = [&](bool known) {
      if (!known) return;
      lat = degrees_ ? a * angle : a;
      lon = degrees_ ? b * angle : b;
      h = c;
    };
    switch (type) {
      case ANmeaType::NMEA_GGA:
        position(r.GGA_GetPos(a, b, c));
        if (tool::GgaTimeOfDay(r, x)) tod = x;
        if (reference_) {
          if (tool::ShownGgaTime(r, reference_, x)) time = UnixNanoseconds(x);
        } else if (last_dated_ && r.GGA_GetTime(*last_dated_, x)) {
          time = UnixNanoseconds(x);
          // The next GGA's day is taken from this one, so that a session
          // goes on dated past half a day after its last GGK.
          if (std::isfinite(x)) last_dated_ = x;
        }
        if (r.GGA_GetQuality(n)) quality = n;
        if (r.GGA_GetNumSats(n)) sats = n;
        if (r.GGA_GetHdop(x)) dop = x;
        if (const auto corrections = tool::ShownGgaCorrections(r);
            corrections.age) {
          age = *corrections.age;
          if (corrections.station) station = *corrections.station;
        }
        break;
      case ANmeaType::NMEA_GGK:
        position(r.GGK_GetPos(a, b, c));
        if (r.GGK_GetTime(x)) {
          time = UnixNanoseconds(x);
          if (std::isfinite(x)) {
            tod = tool::TimeOfDay(x);
            last_dated_ = x;
          }
        }
        if (r.GGK_GetPdop(x)) dop = x;
        if (r.GGK_GetQuality(n)) quality = n;
        if (r.GGK_GetNumSats(n)) sats = n;
        break;
      case ANmeaType::NMEA_ADV110:
        position(r.ADV110_GetPos(a, b, c));
        break;
      case ANmeaType::NMEA_CMD_REF_MOV:
        position(r.CMD_REF_MOV_GetPos(a, b, c));
        if (r.CMD_REF_MOV_GetStationID(n)) station = n;
        break;
      default:
        break;
    }
    out_.line.push_back(line_number);
    out_.kind.push_back(KindCode(type, text));
    out_.checksum.push_back(ChecksumCode(tool::SentenceChecksum(text)));
    out_.lat.push_back(lat);
    out_.lon.push_back(lon);
    out_.height.push_back(h);
    out_.time.push_back(time);
    out_.time_of_day.push_back(tod);
    out_.dop.push_back(dop);
    out_.quality.push_back(quality);
    out_.sats.push_back(sats);
    out_.age.push_back(age);
    out_.station.push_back(station);
  }

  RecordPtr<CNmeaRecord> holder_;
  std::optional<tool::GgaReference> reference_;
  bool degrees_;
  std::optional<double> last_dated_;  // the last dated GGK's or GGA's time
  int64_t lines_ = 0;
  std::string pending_;  // the start of a line that goes on past a block
  bool pending_any_ = false, too_long_ = false;
  Columns out_;
  std::vector<int64_t> skipped_;  // lines too long to decode
};

template <typename T>
py::array_t<T> ToArray(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule owner(owned,
                    [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(),
                        owner);
}

// The raw columns, in the order they are documented: codes for kind and
// checksum, int64 nanoseconds for time.
py::tuple Result(Columns&& c, std::vector<int64_t>&& skipped, bool degrees) {
  py::dict d;
  d["line"] = ToArray(std::move(c.line));
  d["kind"] = ToArray(std::move(c.kind));
  d[degrees ? "lat_deg" : "lat_rad"] = ToArray(std::move(c.lat));
  d[degrees ? "lon_deg" : "lon_rad"] = ToArray(std::move(c.lon));
  d["height"] = ToArray(std::move(c.height));
  d["time"] = ToArray(std::move(c.time));
  d["time_of_day"] = ToArray(std::move(c.time_of_day));
  d["quality"] = ToArray(std::move(c.quality));
  d["sats"] = ToArray(std::move(c.sats));
  d["dop"] = ToArray(std::move(c.dop));
  d["age"] = ToArray(std::move(c.age));
  d["station"] = ToArray(std::move(c.station));
  d["checksum"] = ToArray(std::move(c.checksum));
  return py::make_tuple(d, ToArray(std::move(skipped)));
}

// A column of codes as NumPy unicode of `width` characters: the names of
// `table` (its size `names`), code for code.
template <size_t N>
py::array NameColumn(const py::array_t<int8_t>& codes,
                     const char* const (&table)[N], size_t width) {
  const auto in = codes.unchecked<1>();
  const std::vector<py::ssize_t> shape = {in.shape(0)};
  py::array out(py::dtype("<U" + std::to_string(width)), shape);
  auto* cells = static_cast<uint32_t*>(out.mutable_data());
  std::memset(cells, 0, static_cast<size_t>(in.shape(0)) * width * 4);
  for (py::ssize_t i = 0; i < in.shape(0); ++i) {
    const int8_t code = in(i);
    if (code < 0 || static_cast<size_t>(code) >= N) {
      throw py::value_error("a code outside the names");
    }
    const char* name = table[code];
    uint32_t* cell = cells + static_cast<size_t>(i) * width;
    for (size_t k = 0; name[k] != '\0' && k < width; ++k)
      cell[k] = static_cast<unsigned char>(name[k]);
  }
  return out;
}

// Runs the Python signal handlers (the caller holds no GIL); true when one
// raised, its exception then set, to be thrown with the GIL held.
bool Interrupted() {
  py::gil_scoped_acquire gil;
  return PyErr_CheckSignals() != 0;
}

std::optional<tool::GgaReference> Reference(std::optional<double> seconds,
                                            bool whole_day) {
  if (!seconds) return std::nullopt;
  return whole_day ? tool::GgaReference::Day(*seconds)
                   : tool::GgaReference(*seconds);
}

}  // namespace

void BindDecode(py::module_& m) {
  m.attr("MISSING") = kMissing;
  m.attr("MAX_LINE_BYTES") = tool::kMaxLineBytes;
  py::list kinds, checksums;
  for (const char* k : kKinds) kinds.append(k);
  for (const char* k : kChecksums) checksums.append(k);
  m.attr("_KINDS") = py::tuple(kinds);
  m.attr("_CHECKSUMS") = py::tuple(checksums);
  // The widths: the longest kind, "CMD_REF_DIST?", and "none".
  m.def("_kind_names", [](const py::array_t<int8_t>& codes) {
    return NameColumn(codes, kKinds, 13);
  });
  m.def("_checksum_names", [](const py::array_t<int8_t>& codes) {
    return NameColumn(codes, kChecksums, 4);
  });

  py::class_<Session>(m, "_Session",
                      "The decoding state of one session: lines fed in "
                      "blocks, rows taken in frames.")
      .def(py::init([](std::optional<double> reference, bool whole_day,
                       bool degrees) {
             return new Session(Reference(reference, whole_day), degrees);
           }),
           py::arg("reference") = py::none(), py::arg("whole_day") = false,
           py::arg("degrees") = true)
      .def(
          "feed",
          [](Session& s, const py::bytes& block) {
            // The bytes object is immutable and held by the caller.
            char* data = nullptr;
            py::ssize_t size = 0;
            PyBytes_AsStringAndSize(block.ptr(), &data, &size);
            py::gil_scoped_release unlocked;
            s.Feed(std::string_view(data, static_cast<size_t>(size)));
          },
          py::arg("block"))
      .def("finish", &Session::Finish)
      .def(
          "feed_lines",
          [](Session& s, const py::iterable& lines) {
            size_t i = 0;
            for (const py::handle& item : lines) {
              s.AddLine(TextBytes(item, "decode_nmea: a line"));
              // Ctrl-C reaches the caller every few thousand lines.
              if (++i % 4096 == 0 && PyErr_CheckSignals() != 0)
                throw py::error_already_set();
            }
          },
          py::arg("lines"))
      .def(
          "read_file",
          [](Session& s, const py::bytes& path) {
            const std::string name = path;
            int error = 0;
            {
              py::gil_scoped_release unlocked;
              std::FILE* file = std::fopen(name.c_str(), "rb");
              if (file == nullptr) {
                error = errno;
              } else {
                error = s.ReadFile(file, &Interrupted);
                std::fclose(file);
              }
            }
            // True: read; false: a gzip file, left for the caller.
            if (error == Session::kGzip) return false;
            if (error == Session::kInterrupted) throw py::error_already_set();
            if (error != 0) {
              errno = error;
              PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
              throw py::error_already_set();
            }
            return true;
          },
          py::arg("path"))
      .def_property_readonly("rows", &Session::rows)
      .def(
          "take",
          [](Session& s, std::optional<size_t> n) {
            std::vector<int64_t> skipped;
            Columns c =
                s.Take(n ? *n : std::numeric_limits<size_t>::max(), skipped);
            return Result(std::move(c), std::move(skipped), s.degrees());
          },
          py::arg("n") = py::none());
}

}  // namespace gnssrec::python
