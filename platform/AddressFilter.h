// The addresses a terminal may connect from, in the server role: addresses and CIDR ranges,
// IPv4 and IPv6. An IPv4 peer seen through an IPv6 socket (::ffff:a.b.c.d) counts as IPv4.
#ifndef VESKA_PLATFORM_ADDRESSFILTER_H
#define VESKA_PLATFORM_ADDRESSFILTER_H

#include <string>
#include <vector>

struct sockaddr;

namespace platform {

class SocketLine;

class AddressFilter {
  public:
    // "ADDRESS[/BITS][,ADDRESS[/BITS]...]", blanks around entries allowed; "" is an empty
    // filter. False, with the first entry that is no address or range in *bad, otherwise.
    bool parse(const std::string& list, std::string* bad = nullptr);
    bool empty() const { return ranges_.empty(); }
    // True when the address is in one of the ranges.
    bool allows(const struct sockaddr* address) const;
    // The same for the far end of a connection; false when its address cannot be read.
    bool allowsPeerOf(const SocketLine& line) const;

  private:
    struct Range {
        int family;
        unsigned char bytes[16];
        int bits;
    };
    std::vector<Range> ranges_;
};

// True when every address host stands for is a loopback one (127.0.0.0/8, ::1); "" and the
// wildcard addresses stand for every address.
bool IsLoopbackOnly(const std::string& host);

}  // namespace platform

#endif
