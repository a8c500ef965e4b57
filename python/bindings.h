// SPDX-License-Identifier: BSD-2-Clause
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

// The bytes of an 8-bit text given as bytes, bytearray or str (each
// character one byte, Latin-1). Raises ValueError for a character above
// U+00FF and TypeError for anything else; `what` names the argument.
std::string TextBytes(const py::handle& value, const char* what);

}  // namespace gnssrec::python

#endif  // GNSSREC_PYTHON_BINDINGS_H_
