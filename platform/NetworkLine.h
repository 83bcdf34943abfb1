// A line to a terminal on the network: the bytes of one TCP connection at a time, and the life
// of that connection, which comes and goes. The two roles (platform/TcpClientLine.h,
// platform/TcpServerLine.h) differ only in how a connection is made.
#ifndef VESKA_PLATFORM_NETWORKLINE_H
#define VESKA_PLATFORM_NETWORKLINE_H

#include <memory>
#include <string>

#include "platform/LineEvents.h"
#include "platform/SerialLine.h"
#include "platform/SocketLine.h"

namespace platform {

struct TcpSettings {
    bool server = false;
    std::string host;                // client: the terminal's address or name
    int port = 0;                    // client: the terminal's port; server: the port to listen on
    std::string listen = "0.0.0.0";  // server: the address to listen on
    int connectTimeoutMs = 5000;     // per attempt
    // server: the addresses and ranges the terminal may connect from ("": any, on loopback only)
    std::string allow;
    // server: how long a connection that was written to may stay without sending a whole frame
    // before it is dropped; 0 or less: never
    int firstFrameTimeoutMs = 3000;
};

class NetworkLine : public SerialLine {
  public:
    explicit NetworkLine(TcpSettings settings);
    ~NetworkLine() override;
    NetworkLine(const NetworkLine&) = delete;
    NetworkLine& operator=(const NetworkLine&) = delete;

    bool isOpen() const override { return socket_ && socket_->isOpen(); }
    long read(char* buf, size_t max, int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    void purge() override;
    // Lets the connection go (and the listener); tells ConnectionClosed when either was there.
    // The line is not made again afterwards.
    void close() override;
    int lastError() const override { return socket_ ? socket_->lastError() : 0; }
    long handleValue() const override { return socket_ ? socket_->handleValue() : -1; }

    // A connection lost since the last look is told once.
    void attend() override;
    bool present() const override { return socket_ != nullptr; }
    bool connected() const override { return socket_ && socket_->isOpen() && !socket_->gone(); }
    void watch(LineWatcher* watcher) override { watcher_ = watcher; }

    const TcpSettings& settings() const { return settings_; }
    // Where the till connects, or where it listens.
    const std::string& endpoint() const { return endpoint_; }
    // Settings that can make a connection.
    bool valid() const;

  protected:
    void tell(LineEvent::Kind kind, const std::string& where) const;
    void tell(const LineEvent& event) const;
    // The connection from now on: told as Connected with where.
    void adopt(std::unique_ptr<SocketLine> line, const std::string& where);
    // No connection from now on.
    void drop() { socket_.reset(); }
    SocketLine* socket() const { return socket_.get(); }
    // The start of an operation: false once closed; a connection found gone is told.
    bool look();
    // What close() does, with whether a listener was there too.
    void closeConnection(bool listening);
    bool closed() const { return closed_; }

  private:
    TcpSettings settings_;
    std::string endpoint_;
    std::unique_ptr<SocketLine> socket_;
    LineWatcher* watcher_ = nullptr;
    bool lossTold_ = false;
    bool closed_ = false;
};

}  // namespace platform

#endif
