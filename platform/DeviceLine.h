// A serial device (or pseudo-terminal) by its path, with the life of one: opened with its
// settings, and opened again after it hung up (an adapter pulled and plugged back). The bytes
// are the termios line's.
#ifndef VESKA_PLATFORM_DEVICELINE_H
#define VESKA_PLATFORM_DEVICELINE_H

#include <memory>
#include <string>

#include "platform/LineFactory.h"
#include "platform/SerialLine.h"

namespace platform {

class LineWatcher;

class DeviceLine : public SerialLine {
  public:
    DeviceLine(std::string path, LineSettings settings);
    ~DeviceLine() override;
    DeviceLine(const DeviceLine&) = delete;
    DeviceLine& operator=(const DeviceLine&) = delete;

    bool isOpen() const override { return line_ && line_->isOpen(); }
    long read(char* buf, size_t max, int timeoutMs) override;
    bool waitReadable(int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    void purge() override;
    void close() override;
    int lastError() const override { return line_ ? line_->lastError() : lastError_; }
    long handleValue() const override { return line_ ? line_->handleValue() : -1; }

    // Tells the watcher the open's report (Opened), whatever step failed.
    bool open() override;
    // Tells Reopening, closes, and opens.
    bool reopen() override;
    bool present() const override { return line_ != nullptr; }
    void watch(LineWatcher* watcher) override { watcher_ = watcher; }

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    LineSettings settings_;
    std::unique_ptr<SerialLine> line_;
    LineWatcher* watcher_ = nullptr;
    int lastError_ = 0;
};

}  // namespace platform

#endif
