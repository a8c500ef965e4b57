// decode_nmea: a whole session into NumPy columns, without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The columns of one session, one entry per decoded line.
struct Columns {
  std::vector<int64_t> line;
  std::vector<const char*> kind;      // static names: ShownKind
  std::vector<const char*> checksum;  // ChecksumName
  std::vector<double> lat_deg, lon_deg, height, time, dop;
  std::vector<int64_t> quality, sats;
  std::vector<double> age;       // GGA: age of the corrections
  std::vector<int64_t> station;  // GGA and CMD_REF_MOV: the station
  std::vector<int64_t> skipped;  // lines too long to decode
};

class Decoder {
 public:
  explicit Decoder(std::optional<double> reference)
      : holder_(new CNmeaRecord), reference_(reference) {}

  // Decodes one line (without its line end) as the tool's nmea command does.
  void Add(int64_t line_number, std::string_view text) {
    CNmeaRecord& r = *holder_;
    r = CString(text);
    const ANmeaType::Types type = r.GetType();
    double lat = kNaN, lon = kNaN, h = kNaN, t = kNaN, dop = kNaN;
    int64_t quality = kMissing, sats = kMissing;
    double age = kNaN;
    int64_t station = kMissing;
    double x = 0, a = 0, b = 0, c = 0;
    int n = 0;
    auto position = [&](bool known) {
      if (!known) return;
      lat = a * tool::kRadToDeg;
      lon = b * tool::kRadToDeg;
      h = c;
    };
    switch (type) {
      case ANmeaType::NMEA_GGA:
        position(r.GGA_GetPos(a, b, c));
        if (tool::ShownGgaTime(r, reference_, x)) t = x;
        if (r.GGA_GetQuality(n)) quality = n;
        if (r.GGA_GetNumSats(n)) sats = n;
        if (r.GGA_GetHdop(x)) dop = x;
        if (const auto c = tool::ShownGgaCorrections(r); c.age) {
          age = *c.age;
          if (c.station) station = *c.station;
        }
        break;
      case ANmeaType::NMEA_GGK:
        position(r.GGK_GetPos(a, b, c));
        if (r.GGK_GetTime(x)) t = x;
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
    out_.kind.push_back(tool::ShownKind(type, text));
    out_.checksum.push_back(tool::ChecksumName(tool::SentenceChecksum(text)));
    out_.lat_deg.push_back(lat);
    out_.lon_deg.push_back(lon);
    out_.height.push_back(h);
    out_.time.push_back(t);
    out_.dop.push_back(dop);
    out_.quality.push_back(quality);
    out_.sats.push_back(sats);
    out_.age.push_back(age);
    out_.station.push_back(station);
  }

  // One raw line as read (possibly ending in CR); lines longer than the
  // tool's cap are counted but not decoded.
  void AddRaw(std::string_view text, bool too_long) {
    ++lines_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (too_long || text.size() > tool::kMaxLineBytes) {
      out_.skipped.push_back(lines_);
      return;
    }
    Add(lines_, text);
  }

  Columns& columns() { return out_; }

 private:
  RecordPtr<CNmeaRecord> holder_;
  std::optional<double> reference_;
  int64_t lines_ = 0;
  Columns out_;
};

// Reads `file` line by line into the decoder, keeping at most the cap of a
// line. Returns 0, or the errno of a failed read.
// DecodeStream's result when a signal handler raised (KeyboardInterrupt):
// the exception is set, to be thrown with the GIL held.
constexpr int kInterrupted = -1;

// Runs the Python signal handlers (the caller holds no GIL); true when one
// raised.
bool Interrupted() {
  py::gil_scoped_acquire gil;
  return PyErr_CheckSignals() != 0;
}

int DecodeStream(std::FILE* file, Decoder& decoder) {
  std::vector<char> chunk(1 << 18);
  std::string pending;  // the start of a line that spans chunks
  bool pending_any = false, too_long = false;
  const size_t keep = tool::kMaxLineBytes + 1;
  for (;;) {
    // Between chunks (a few milliseconds of work), Ctrl-C reaches the caller.
    if (Interrupted()) return kInterrupted;
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    std::string_view rest(chunk.data(), got);
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      const std::string_view part = rest.substr(0, nl);
      if (nl != std::string_view::npos && !pending_any) {
        // The common case: a whole line inside the chunk.
        decoder.AddRaw(part.substr(0, keep), part.size() > keep);
      } else {
        pending_any = true;
        const size_t room = keep - pending.size();
        pending.append(part.data(), std::min(room, part.size()));
        too_long = too_long || part.size() > room;
        if (nl != std::string_view::npos) {
          decoder.AddRaw(pending, too_long);
          pending.clear();
          pending_any = too_long = false;
        }
      }
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
  if (std::ferror(file)) return errno != 0 ? errno : EIO;
  if (pending_any) decoder.AddRaw(pending, too_long);
  return 0;
}

template <typename T>
py::array_t<T> ToArray(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule owner(owned,
                    [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(),
                        owner);
}

// The widths of the text columns: the longest kind, "CMD_REF_DIST?", and
// "none".
constexpr size_t kKindChars = 13;
constexpr size_t kChecksumChars = 4;

// A column of short static texts, as NumPy unicode of `width` characters.
py::array NameColumn(const std::vector<const char*>& names, size_t width) {
  const std::vector<py::ssize_t> shape = {
      static_cast<py::ssize_t>(names.size())};
  py::array out(py::dtype("<U" + std::to_string(width)), shape);
  auto* cells = static_cast<uint32_t*>(out.mutable_data());
  std::memset(cells, 0, names.size() * width * sizeof(uint32_t));
  for (size_t i = 0; i < names.size(); ++i) {
    const char* name = names[i];
    for (size_t k = 0; name[k] != '\0' && k < width; ++k)
      cells[i * width + k] = static_cast<unsigned char>(name[k]);
  }
  return out;
}

py::tuple Result(Columns&& c) {
  py::dict d;
  d["kind"] = NameColumn(c.kind, kKindChars);
  d["checksum"] = NameColumn(c.checksum, kChecksumChars);
  d["line"] = ToArray(std::move(c.line));
  d["lat_deg"] = ToArray(std::move(c.lat_deg));
  d["lon_deg"] = ToArray(std::move(c.lon_deg));
  d["height"] = ToArray(std::move(c.height));
  d["time"] = ToArray(std::move(c.time));
  d["quality"] = ToArray(std::move(c.quality));
  d["sats"] = ToArray(std::move(c.sats));
  d["dop"] = ToArray(std::move(c.dop));
  d["age"] = ToArray(std::move(c.age));
  d["station"] = ToArray(std::move(c.station));
  // Keys in the order the columns are documented.
  py::dict ordered;
  for (const char* key :
       {"line", "kind", "lat_deg", "lon_deg", "height", "time", "quality",
        "sats", "dop", "age", "station", "checksum"})
    ordered[key] = d[key];
  return py::make_tuple(ordered, ToArray(std::move(c.skipped)));
}

}  // namespace

void BindDecode(py::module_& m) {
  m.attr("MISSING") = kMissing;
  m.attr("MAX_LINE_BYTES") = tool::kMaxLineBytes;
  m.def(
      "_decode_file",
      [](const py::bytes& path, std::optional<double> reference) {
        const std::string name = path;
        Decoder decoder(reference);
        int error = 0;
        {
          py::gil_scoped_release unlocked;
          std::FILE* file = std::fopen(name.c_str(), "rb");
          if (file == nullptr) {
            error = errno;
          } else {
            error = DecodeStream(file, decoder);
            std::fclose(file);
          }
        }
        if (error == kInterrupted) throw py::error_already_set();
        if (error != 0) {
          errno = error;
          PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
          throw py::error_already_set();
        }
        return Result(std::move(decoder.columns()));
      },
      py::arg("path"), py::arg("reference") = py::none());
  m.def(
      "_decode_lines",
      [](const py::iterable& lines, std::optional<double> reference) {
        std::vector<std::string> texts;
        for (const py::handle& item : lines) {
          if (texts.size() % 4096 == 4095 && PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
          }
          std::string text = TextBytes(item, "decode_nmea: a line");
          if (!text.empty() && text.back() == '\n') text.pop_back();
          texts.push_back(std::move(text));
        }
        Decoder decoder(reference);
        bool interrupted = false;
        {
          py::gil_scoped_release unlocked;
          for (size_t i = 0; i < texts.size() && !interrupted; ++i) {
            const std::string& text = texts[i];
            decoder.AddRaw(text, text.size() > tool::kMaxLineBytes + 1);
            // Ctrl-C reaches the caller every few thousand lines.
            if (i % 4096 == 4095) interrupted = Interrupted();
          }
        }
        if (interrupted) throw py::error_already_set();
        return Result(std::move(decoder.columns()));
      },
      py::arg("lines"), py::arg("reference") = py::none());
}

}  // namespace gnssrec::python
