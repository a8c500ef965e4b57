// SPDX-License-Identifier: BSD-2-Clause
// Symbol export for the library's public classes.
//
// The library is built with hidden symbol visibility; GNSSREC_API marks the
// classes that make up its public boundary. On ELF platforms it gives them
// default visibility (for the library and its users alike); on Windows it
// selects dllexport while the shared library itself is built and dllimport
// for its users.
#ifndef GNSSREC_PLATFORM_EXPORT_H_
#define GNSSREC_PLATFORM_EXPORT_H_

#if defined(_WIN32) && defined(GNSSREC_SHARED) && defined(GNSSREC_BUILDING)
#define GNSSREC_API __declspec(dllexport)
#elif defined(_WIN32) && defined(GNSSREC_SHARED)
#define GNSSREC_API __declspec(dllimport)
#elif defined(_WIN32)
#define GNSSREC_API
#else
#define GNSSREC_API __attribute__((visibility("default")))
#endif

#endif  // GNSSREC_PLATFORM_EXPORT_H_
