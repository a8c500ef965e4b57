// The pieces of the Python extension: one binder per concern, and the
// conversions between Python's texts and the records' 8-bit texts.
#ifndef GNSSREC_PYTHON_BINDINGS_H_
#define GNSSREC_PYTHON_BINDINGS_H_

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace gnssrec::python {

namespace py = pybind11;

void BindTimes(py::module_& m);
void BindSentence(py::module_& m);
void BindDecode(py::module_& m);
void BindRecords(py::module_& m);

// Radians to degrees as the tool converts them (the same double, so that
// both give the same bits).
constexpr double kRadToDeg = 57.29577951308232;

// The name of a data mode ("ON", "OFF", ...), as the tool prints it.
const char* ModeName(int32_t mode);

// The bytes of an 8-bit text given as bytes, bytearray or str (each
// character one byte, Latin-1). Raises ValueError for a character above
// U+00FF and TypeError for anything else; `what` names the argument.
std::string TextBytes(const py::handle& value, const char* what);

}  // namespace gnssrec::python

#endif  // GNSSREC_PYTHON_BINDINGS_H_
