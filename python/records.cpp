// SPDX-License-Identifier: BSD-2-Clause
// The serializable records as Python values: the Python classes generated
// from the tool's field tables, loading by the registry, and storing and
// checking a record's fields through the tool's JSON form of it.
#include "toolkit/Records.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/JsonText.h"

namespace gnssrec::python {
namespace {

using tool::Json;

using tool::FieldInfo;
using Kind = tool::FieldKind;

// These names reach Python through FieldSpecs and tell it which value ToPython makes of a field; a
// text is called "bytes" because it comes out as bytes, not str.
const char* KindText(Kind kind) {
  switch (kind) {
    case Kind::kInt:
      return "int";
    case Kind::kDouble:
      return "float";
    case Kind::kBool:
      return "bool";
    case Kind::kText:
      return "bytes";
    case Kind::kTriple:
      return "triple";
    case Kind::kByteList:
      return "bytelist";
    case Kind::kList:
      return "list";
  }
  return "?";
}

// "issueOfNet" -> "issue_of_net", "numSats2" -> "num_sats2".
std::string SnakeCase(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      // Each capital gets an underscore of its own except at the very start, so "stationID" would
      // give "station_i_d". Digits and lower case pass unchanged.
      if (!out.empty()) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// The fields of `class_name` as the tool's field table has them; the
// Python classes and their properties are made from these alone, so that a
// row added there appears here too.
const std::vector<FieldInfo>& FindRecord(const std::string& class_name) {
  // Built once, at the first call, and kept until the program ends, so the reference returned
  // below stays valid and callers may hold on to it.
  static const std::vector<std::pair<std::string, std::vector<FieldInfo>>>
      tables = [] {
        std::vector<std::pair<std::string, std::vector<FieldInfo>>> out;
        for (const RecordKind& kind : RecordKinds())
          out.emplace_back(kind.class_name, tool::RecordFields(kind));
        return out;
      }();
  for (const auto& [name, fields] : tables) {
    if (class_name == name) return fields;
  }
  throw py::value_error("no record class \"" + class_name + "\"");
}

py::object ToPython(const Json& value, const FieldInfo& field);

// The field table leads here, not the JSON object: a key without a row in the table is not passed
// on, and a row without a key is left out of the dict rather than set to None.
py::dict ObjectToPython(const Json& object,
                        const std::vector<FieldInfo>& fields) {
  py::dict out;
  for (const FieldInfo& f : fields) {
    const auto it = object.find(f.key);
    if (it != object.end()) out[py::str(SnakeCase(f.key))] = ToPython(*it, f);
  }
  return out;
}

// Uses the tool's own reading of a double, the counterpart of the DoubleToJson in FromPython, so
// that both directions share one JSON form of numbers.
double Double(const Json& value) {
  double d = 0.0;
  tool::DoubleFromJson(value, d);
  return d;
}

// Turns one JSON value into the Python value its field kind calls for. Lists of entries go back
// through ObjectToPython with the field's own item table, so nesting may be of any depth.
py::object ToPython(const Json& value, const FieldInfo& field) {
  switch (field.kind) {
    case Kind::kInt:
      return py::int_(value.get<int64_t>());
    case Kind::kDouble:
      return py::float_(Double(value));
    case Kind::kBool:
      return py::bool_(value.get<bool>());
    case Kind::kText: {
      std::string bytes, error;
      // JSON strings are UTF-8, where the byte 0xE9 stands as the two bytes C3 A9; this brings
      // back the single byte.
      tool::Utf8ToLatin1(value.get_ref<const std::string&>(), bytes, error);
      return py::bytes(bytes);
    }
    case Kind::kTriple:
      return py::make_tuple(Double(value[0]), Double(value[1]),
                            Double(value[2]));
    case Kind::kByteList: {
      py::list out;
      for (const Json& v : value) out.append(py::int_(v.get<int64_t>()));
      // The function returns py::object, not py::list; the move hands over the list's reference in
      // that conversion.
      return std::move(out);
    }
    case Kind::kList: {
      py::list out;
      for (const Json& v : value) out.append(ObjectToPython(v, field.items));
      return std::move(out);
    }
  }
  return py::none();
}

// Marked noreturn so that callers can use it as the last word of a check, with no return or break
// after it. `where` is the path of the field, built up by ObjectFromPython and FromPython.
[[noreturn]] void Wrong(const std::string& where, const char* expected,
                        const py::handle& value) {
  throw py::type_error(where + ": expected " + expected + ", got " +
                       std::string(py::str(value.get_type().attr("__name__"))));
}

Json FromPython(const py::handle& value, const FieldInfo& field,
                const std::string& where);

// The reverse of ObjectToPython, but led by the dict: each name given must belong to a field,
// while a field not given is simply absent from the JSON and left to tool::RecordFromJson.
Json ObjectFromPython(const py::handle& value,
                      const std::vector<FieldInfo>& fields,
                      const std::string& where) {
  if (!py::isinstance<py::dict>(value)) Wrong(where, "a dict", value);
  Json out = Json::object();
  for (const auto& item : py::reinterpret_borrow<py::dict>(value)) {
    if (!py::isinstance<py::str>(item.first))
      Wrong(where, "field names as str", item.first);
    const std::string name = py::str(item.first);
    const FieldInfo* field = nullptr;
    // Names are compared in their Python form, so "issue_of_net" finds the row with the key
    // "issueOfNet", and the JSON gets the row's key. The loop runs to the end; if two keys had the
    // same Python form, the later row would win.
    for (const FieldInfo& f : fields) {
      if (SnakeCase(f.key) == name) field = &f;
    }
    if (field == nullptr)
      throw py::value_error(where + ": no field \"" + name + "\"");
    // The path grows with the nesting: starting from "", field b in the third entry of list a is
    // reported as "a[2].b".
    out[field->key] = FromPython(item.second, *field,
                                 where.empty() ? name : where + "." + name);
  }
  return out;
}

// In Python bool is a subclass of int, so it has to be refused by name; otherwise True would pass
// as 1.0. An int is accepted and widened to double.
double DoubleFromPython(const py::handle& value, const std::string& where) {
  if (py::isinstance<py::bool_>(value) ||
      !(py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)))
    Wrong(where, "a number", value);
  return value.cast<double>();
}

// Checks the Python type strictly before converting, so a wrong value raises an error with its
// path instead of being coerced. Ranges narrower than the 64 bits of an int are not looked at
// here.
Json FromPython(const py::handle& value, const FieldInfo& field,
                const std::string& where) {
  switch (field.kind) {
    case Kind::kInt:
    case Kind::kByteList: {
      if (field.kind == Kind::kByteList) {
        // A str is a sequence too, of one-character strings, so it is refused first. Bytes do
        // pass: their elements are ints, and b"\x05\x0c" reads as 5 and 12.
        if (!py::isinstance<py::sequence>(value) ||
            py::isinstance<py::str>(value))
          Wrong(where, "a sequence of satellite numbers", value);
        Json out = Json::array();
        // A stand-alone int field lets each element take the kInt path below, with the same bool
        // and overflow checks. `where` is passed on unchanged, so an error names the list and not
        // the position in it.
        const FieldInfo element{field.key, Kind::kInt, {}};
        for (const py::handle& v : py::reinterpret_borrow<py::sequence>(value))
          out.push_back(FromPython(v, element, where));
        return out;
      }
      if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        Wrong(where, "an int", value);
      int overflow = 0;
      // For an int beyond 64 bits this sets `overflow` to 1 or -1 and raises nothing, so the error
      // can be worded here. A value such as 2**40 passes and goes into the JSON as it is.
      const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
      if (overflow != 0)
        throw py::value_error(where + ": " + std::string(py::str(value)) +
                              " is outside the 32-bit range");
      return Json(static_cast<int64_t>(v));
    }
    case Kind::kDouble:
      return tool::DoubleToJson(DoubleFromPython(value, where));
    case Kind::kBool:
      if (!py::isinstance<py::bool_>(value)) Wrong(where, "a bool", value);
      return Json(value.cast<bool>());
    case Kind::kText: {
      // TextBytes gives one byte per character and Latin1ToUtf8 makes valid JSON text of them. A
      // str with a character above U+00FF ends in the ValueError of TextBytes, which carries the
      // path as well.
      if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
          PyByteArray_Check(value.ptr()))
        return tool::Latin1ToUtf8(TextBytes(value, where.c_str()));
      Wrong(where, "bytes or str", value);
    }
    case Kind::kTriple: {
      // The length is asked for last, because py::len raises an error of its own on a value
      // without a length, such as an int.
      if (!py::isinstance<py::sequence>(value) ||
          py::isinstance<py::str>(value) || py::len(value) != 3)
        Wrong(where, "three numbers", value);
      Json out = Json::array();
      for (const py::handle& v : py::reinterpret_borrow<py::sequence>(value))
        out.push_back(tool::DoubleToJson(DoubleFromPython(v, where)));
      return out;
    }
    case Kind::kList: {
      if (!py::isinstance<py::sequence>(value) ||
          py::isinstance<py::str>(value))
        Wrong(where, "a list of dicts", value);
      Json out = Json::array();
      // Counts the entries from 0 for the error path only; the JSON array gets its order from
      // push_back.
      size_t i = 0;
      for (const py::handle& v : py::reinterpret_borrow<py::sequence>(value))
        out.push_back(ObjectFromPython(
            v, field.items, where + "[" + std::to_string(i++) + "]"));
      return out;
    }
  }
  return Json();
}

// A new record of `class_name` from Python fields; raises ValueError or
// TypeError naming the field that does not fit.
tool::RecordPtr Build(const std::string& class_name, const py::dict& fields) {
  // An unknown class name fails already in FindRecord, before any field is looked at. The empty
  // path makes top-level fields appear by their bare name in errors.
  Json object = ObjectFromPython(fields, FindRecord(class_name), "");
  // Set after the fields, so that the class asked for is what RecordFromJson sees.
  object["class"] = class_name;
  std::string error;
  tool::RecordPtr record = tool::RecordFromJson(object, error);
  if (!record) throw py::value_error(class_name + ": " + error);
  return record;
}

// `kind` must be the kind of this very record, since it picks both the JSON form and the field
// table used to read that form.
py::dict Fields(NotifyData& record, const RecordKind& kind) {
  return ObjectToPython(tool::RecordToJson(record, kind),
                        FindRecord(kind.class_name));
}

// Describes the fields as (name, kind, entry fields) tuples, calling itself for lists of entries;
// other kinds get an empty list, so the tuples have the same shape throughout.
py::list FieldSpecs(const std::vector<FieldInfo>& fields) {
  py::list out;
  for (const FieldInfo& f : fields) {
    out.append(py::make_tuple(
        SnakeCase(f.key), KindText(f.kind),
        f.kind == Kind::kList ? FieldSpecs(f.items) : py::list()));
  }
  return out;
}

// The strings are part of what `_load` returns, so Python code comparing the status depends on
// their spelling.
const char* StatusName(LoadStatus status) {
  switch (status) {
    case LoadStatus::kOk:
      return "ok";
    case LoadStatus::kTruncated:
      return "truncated";
    case LoadStatus::kForeign:
      return "foreign";
    case LoadStatus::kTooNew:
      return "too_new";
    case LoadStatus::kShortHeader:
      return "short_header";
  }
  return "?";
}

}  // namespace

void BindRecords(py::module_& m) {
  m.def(
      "_record_classes",
      [] {
        py::list out;
        for (const RecordKind& kind : RecordKinds()) {
          out.append(py::make_tuple(kind.class_name, kind.tag, kind.checksum,
                                    kind.version_written,
                                    FieldSpecs(FindRecord(kind.class_name))));
        }
        return out;
      },
      "(class name, tag, class checksum, version, fields) of every record "
      "class; each field is (name, kind, fields of one entry).");
  m.def(
      "_load",
      [](const py::buffer& data, size_t offset) {
        // `info` holds the buffer until the function returns, so the memory stays in place while
        // LoadAny reads from it.
        const py::buffer_info info = data.request();
        // A slice like memoryview(b)[::2] has a stride of 2 and is refused, as the loader reads
        // plain consecutive bytes. With at most one element the stride has no meaning and is not
        // checked.
        if (info.ndim != 1 || info.itemsize != 1 ||
            (info.shape[0] > 1 && info.strides[0] != 1))
          throw py::type_error("load: expected contiguous bytes");
        const size_t size = static_cast<size_t>(info.shape[0]);
        // Must come before the subtraction below, where an offset past the end would wrap around
        // to a huge size. An offset equal to the size is let through and gives the loader zero
        // bytes.
        if (offset > size)
          throw py::value_error("load: offset beyond the end of the data");
        const LoadResult loaded =
            LoadAny(static_cast<const char*>(info.ptr) + offset, size - offset);
        py::object fields = py::none();
        // The fields are copied out while `loaded` still owns the record. Without a record they
        // stay None, yet the status and header values are returned all the same; a null kind gives
        // an empty class name.
        if (loaded.record) fields = Fields(*loaded.record, *loaded.kind);
        return py::make_tuple(
            StatusName(loaded.status),
            loaded.kind != nullptr ? loaded.kind->class_name : "", loaded.tag,
            loaded.checksum, loaded.version, loaded.size, fields);
      },
      py::arg("data"), py::arg("offset") = 0,
      "(status, class name, tag, checksum, version, size, fields or None) of "
      "the record at `offset`.");
  m.def(
      "_normalize",
      [](const std::string& class_name, const py::dict& fields) {
        tool::RecordPtr record = Build(class_name, fields);
        return Fields(*record, *FindKind(class_name));  // Build found it
      },
      py::arg("class_name"), py::arg("fields"),
      "The fields of the record built from `fields`, as the record holds "
      "them.");
  m.def(
      "_store",
      [](const std::string& class_name, const py::dict& fields) {
        tool::RecordPtr record = Build(class_name, fields);
        const std::vector<unsigned char> bytes = StoreToBytes(*record);
        // The length is passed along because archive bytes may contain zeros; py::bytes copies
        // them, so the vector may go away afterwards.
        return py::bytes(reinterpret_cast<const char*>(bytes.data()),
                         bytes.size());
      },
      py::arg("class_name"), py::arg("fields"),
      "The archive bytes of the record built from `fields`.");
}

}  // namespace gnssrec::python
