// The host's own ceiling for many tills: two ends of one kind of line, one end sending a
// short message and the other sending it back, with nothing else around it. How well many
// such pairs scale says what the transport allows, apart from any library.
#ifndef VESKA_BENCH_ECHOPAIR_H
#define VESKA_BENCH_ECHOPAIR_H

#include <memory>
#include <string>

#include "tools/peer/Pty.h"
#include "tools/peer/TcpEnd.h"

namespace bench {

class EchoPair {
  public:
    enum class Kind { Pty, Pipe, Tcp };
    // The bytes of one message each way.
    static constexpr size_t kBytes = 20;

    // Pty: a raw pseudo-terminal, the near end its slave opened by path as a till opens it;
    // Pipe: one pipe each way; Tcp: a connection on loopback with TCP_NODELAY on both ends.
    explicit EchoPair(Kind kind);
    ~EchoPair();
    EchoPair(const EchoPair&) = delete;
    EchoPair& operator=(const EchoPair&) = delete;

    bool ok() const { return nearIn_ >= 0 && nearOut_ >= 0 && farIn_ >= 0 && farOut_ >= 0; }
    // The near end: the message out, then poll and read until all of it is back.
    bool exchange();
    // The far end: sends back whatever arrives until total bytes have gone back.
    bool echo(long total);

    static const char* name(Kind kind);

  private:
    int nearIn_ = -1;
    int nearOut_ = -1;
    int farIn_ = -1;
    int farOut_ = -1;
    std::unique_ptr<peer::Pty> pty_;
    std::unique_ptr<peer::TcpEnd> listen_;
    std::unique_ptr<peer::TcpEnd> connect_;
};

}  // namespace bench

#endif
