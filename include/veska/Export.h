// Symbol visibility of the modern interface: the same rule as the binary one.
#ifndef VESKA_EXPORT_H
#define VESKA_EXPORT_H

#if defined(_WIN32)
#if defined(VESKA_BUILDING_LIBRARY)
#define VESKA_MODERN_EXPORT __declspec(dllexport)
#elif defined(VESKA_STATIC)
#define VESKA_MODERN_EXPORT
#else
#define VESKA_MODERN_EXPORT __declspec(dllimport)
#endif
#else
#define VESKA_MODERN_EXPORT __attribute__((visibility("default")))
#endif

#endif
