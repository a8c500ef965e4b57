// SPDX-License-Identifier: BSD-2-Clause
// The compiled part of the gnssrec Python package.
#include "bindings.h"
#include "gnssrec/version.h"

namespace gnssrec::python {

// Explicit sizes keep zero bytes inside the text, and a str gives one byte per character, so "é"
// becomes the single byte 0xE9. `what` only starts the error messages.
std::string TextBytes(const py::handle& value, const char* what) {
  if (PyBytes_Check(value.ptr())) {
    return std::string(PyBytes_AS_STRING(value.ptr()),
                       static_cast<size_t>(PyBytes_GET_SIZE(value.ptr())));
  }
  if (PyByteArray_Check(value.ptr())) {
    return std::string(PyByteArray_AS_STRING(value.ptr()),
                       static_cast<size_t>(PyByteArray_GET_SIZE(value.ptr())));
  }
  if (PyUnicode_Check(value.ptr())) {
    PyObject* encoded =
        PyUnicode_AsEncodedString(value.ptr(), "latin-1", "strict");
    if (encoded == nullptr) {
      // The failed encoding leaves a Python exception pending; it is cleared so that the
      // ValueError thrown next is the only one.
      PyErr_Clear();
      throw py::value_error(std::string(what) +
                            ": a text holds only characters up to U+00FF "
                            "(one byte each)");
    }
    // The encoder returned a new reference; stealing it lets `bytes` release it, also when the
    // copy below throws.
    py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
    return std::string(bytes);
  }
  throw py::type_error(std::string(what) + ": expected bytes or str, got " +
                       std::string(py::str(value.get_type().attr("__name__"))));
}

}  // namespace gnssrec::python

PYBIND11_MODULE(_gnssrec, m) {
  namespace gp = gnssrec::python;
  m.doc() = "The compiled core of gnssrec; import gnssrec instead.";
  m.attr("__version__") = GNSSREC_VERSION_STRING;
  gp::BindTimes(m);
  gp::BindSentence(m);
  gp::BindDecode(m);
  gp::BindRecords(m);
}
