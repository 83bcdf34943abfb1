// Linked into every test and fuzz program, so that none of them can open a serial device of the
// machine it runs on (a till's line, a host's console): open() and its kin refuse a character
// device that is not a pseudo-terminal or one of /dev/null and its kin, before the device is
// touched (opening a serial port alone raises its modem lines).
#ifndef VESKA_TESTS_SUPPORT_DEVICEGUARD_H
#define VESKA_TESTS_SUPPORT_DEVICEGUARD_H

#include <string>

namespace device_guard {

// True when path, followed through links, is no character device, a pseudo-terminal, or one of
// /dev/null, /dev/zero, /dev/full, /dev/random, /dev/urandom. A path that does not exist is
// harmless: opening it fails.
bool Harmless(const std::string& path);

// What a refused open does. A test ends with the report; a fuzz target, whose inputs may lead
// the library to any device, lets the open fail as a device without permission would, so
// that the input still runs every step but the open.
enum class Refusal { EndTheProgram, FailTheOpen };
void SetRefusal(Refusal refusal);

}  // namespace device_guard

#endif
