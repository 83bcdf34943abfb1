#include "platform/DeviceLine.h"

#include <utility>

#include "platform/LineEvents.h"

namespace platform {

DeviceLine::DeviceLine(std::string path, LineSettings settings)
    : path_(std::move(path)), settings_(settings) {}

DeviceLine::~DeviceLine() = default;

bool DeviceLine::open() {
    OpenedLine opened = OpenLine(DevicePath{path_}, settings_);
    line_ = std::move(opened.line);
    lastError_ = opened.error;
    if (watcher_ != nullptr) {
        LineEvent event{LineEvent::Kind::Opened, path_};
        event.opened = &opened;
        watcher_->onLineEvent(event);
    }
    return line_ != nullptr;
}

bool DeviceLine::reopen() {
    if (watcher_ != nullptr) watcher_->onLineEvent({LineEvent::Kind::Reopening, path_});
    if (line_) line_->close();
    line_.reset();
    return open();
}

long DeviceLine::read(char* buf, size_t max, int timeoutMs) {
    return line_ ? line_->read(buf, max, timeoutMs) : -1;
}

bool DeviceLine::waitReadable(int timeoutMs) {
    return line_ ? line_->waitReadable(timeoutMs) : true;
}

long DeviceLine::write(const char* buf, size_t len, int timeoutMs) {
    return line_ ? line_->write(buf, len, timeoutMs) : 0;
}

void DeviceLine::purge() {
    if (line_) line_->purge();
}

void DeviceLine::close() {
    if (line_) line_->close();
}

}  // namespace platform
