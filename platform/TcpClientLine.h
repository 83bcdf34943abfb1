// The client role: the till connects to the terminal, and connects again at the start of an
// operation when the connection was lost.
#ifndef VESKA_PLATFORM_TCPCLIENTLINE_H
#define VESKA_PLATFORM_TCPCLIENTLINE_H

#include "platform/NetworkLine.h"

namespace platform {

class TcpClientLine : public NetworkLine {
  public:
    explicit TcpClientLine(TcpSettings settings) : NetworkLine(std::move(settings)) {}

    // Connects once; Invalid when the settings can make no connection.
    bool open() override;
    void prepare() override;

  private:
    bool connectOnce();
};

}  // namespace platform

#endif
