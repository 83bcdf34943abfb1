// The bearer token every caller shows: read from a file only the service user may read, made
// (random, mode 0600) when the file is absent.
#ifndef VESKA_TOOLS_BRIDGE_TOKEN_H
#define VESKA_TOOLS_BRIDGE_TOKEN_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace bridge {

class TokenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file's token; a new one when the file does not exist. Refuses a file that others may
// read, and one whose token is shorter than 16 characters.
std::string LoadOrCreateToken(const std::string& path, bool* created = nullptr);

// Compares in a time that does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace bridge

#endif
