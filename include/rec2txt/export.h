#pragma once

// What a shared build of the library makes visible to its users: the
// functions and classes marked with REC2TXT_EXPORT. Everything else stays
// inside the library.
#if defined(__GNUC__) || defined(__clang__)
#define REC2TXT_EXPORT __attribute__((visibility("default")))
#else
#define REC2TXT_EXPORT
#endif
