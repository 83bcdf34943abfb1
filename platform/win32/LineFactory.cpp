// Opening a line on Windows: a COM port (ComLine) or a Winsock connection, in the steps and with
// the results of the POSIX factory (platform/LineFactory.cpp).
#include "platform/LineFactory.h"

#include <cerrno>

#include "platform/SocketLine.h"
#include "platform/win32/ComLine.h"

namespace platform {

namespace {

// Runs the opening steps in a fixed order. A failed read of the old settings is only recorded in
// settingsRead, and raiseRts() reports nothing; a failure in the other steps ends the opening.
OpenedLine openDevice(const DevicePath& device, const LineSettings& settings) {
    OpenedLine result;
    auto line = std::make_unique<ComLine>();
    // The error is copied before the release runs, so the release cannot change what is reported.
    // A null release means there is nothing to undo.
    auto fail = [&](OpenStep step, void (ComLine::*release)()) {
        result.failedStep = step;
        result.error = line->lastError();
        if (release != nullptr) (line.get()->*release)();
        return std::move(result);
    };
    if (!line->openDevice(device.path)) return fail(OpenStep::Open, nullptr);
    result.handle = line->handleValue();
    result.settingsRead = line->readSettings();
    if (!line->applySettings(settings)) return fail(OpenStep::ApplySettings, &ComLine::abandon);
    line->raiseRts();
    if (!line->writeSettings()) return fail(OpenStep::WriteSettings, &ComLine::close);
    if (!line->setTimeouts()) return fail(OpenStep::SetTimeouts, &ComLine::close);
    result.line = std::move(line);
    return result;
}

OpenedLine connect(const TcpEndpoint& endpoint) {
    OpenedLine result;
    SocketFailure failure;
    auto line = SocketLine::Connect(endpoint.host, endpoint.port, endpoint.timeoutMs, failure);
    if (!line) {
        // A name that did not resolve is told apart; refused, timed out and other failures all
        // count as the Connect step.
        result.failedStep =
            failure.kind == SocketFailure::Kind::Resolve ? OpenStep::Resolve : OpenStep::Connect;
        result.error = failure.error;
        result.reason = failure.reason;
        return result;
    }
    // Taken before the move, which leaves the local pointer null.
    result.handle = line->handleValue();
    result.line = std::move(line);
    return result;
}

}  // namespace

OpenedLine OpenLine(const LineEndpoint& endpoint, const LineSettings& settings) {
    if (const auto* device = std::get_if<DevicePath>(&endpoint))
        return openDevice(*device, settings);
    if (const auto* tcp = std::get_if<TcpEndpoint>(&endpoint)) return connect(*tcp);
    // An endpoint holding neither alternative fails at the Open step with EINVAL and no line.
    return OpenedLine{nullptr, OpenStep::Open, EINVAL, -1, true, {}};
}

}  // namespace platform
