// The frame port: writes whole frames to the line to the terminal and reads one frame at a time,
// with 120 ms of silence as its unit of waiting. A frame that has begun is read until it is whole,
// the wait it was given runs out or the line drops, whatever the pauses inside it; its bytes come
// as they came, NUL included. The line is any platform::SerialLine (a COM
// port's device, a network connection in either role, a line in memory); its life (open, reopen,
// connect, accept, hang-up) is its own, and the port traces what the line tells of it.
#ifndef VESKA_LINK_CRS232_H
#define VESKA_LINK_CRS232_H

#include <atomic>
#include <memory>
#include <string>

#include "platform/LineEvents.h"
#include "platform/NamedMutex.h"
#include "platform/SerialLine.h"

class CRS232 : private platform::LineWatcher {
  public:
    // Opens the port: portName must be "COM<n>"; the device is devicePath when given,
    // /dev/ttyS<n-1> otherwise (\\.\COM<n> on Windows).
    CRS232(const std::string& portName, int baudRate, const std::string& devicePath = "");
    // Uses a line that is already open (bytes from memory, a line under test).
    CRS232(std::unique_ptr<platform::SerialLine> line, const std::string& name);
    // Watches the line and opens it: a line with a life of its own (the network's), traced
    // with tracePrefix, whose send and receive locks take lockName into their names.
    CRS232(std::unique_ptr<platform::SerialLine> line, const std::string& name,
           const char* tracePrefix, const std::string& lockName);
    ~CRS232() override;
    CRS232(const CRS232&) = delete;
    CRS232& operator=(const CRS232&) = delete;

    virtual int GetStatus();
    virtual int Receive(std::string* frame);
    virtual int Send(std::string& frame);
    virtual int ClosePort();
    virtual int GetOpenResult();

    // False once the device has been closed; the status keeps saying 3 after a close.
    bool IsOpen() const { return portHandle != nullptr && portHandle->isOpen(); }
    // True once the line has hung up or a write failed (adapter pulled, terminal rebooted),
    // until a reopen succeeds.
    bool LineDown() const { return lineDown; }
    // Opens the configured device path again, with the same settings, after the line went
    // down; false when it is not back (or the port was not opened from a path).
    bool Reopen();
    // Receive, with the wait for the receive lock bounded by lockWaitMs, and a frame that has
    // begun waited for until frameWaitMs have passed (the rest of the operation's wait): a silent
    // line still ends the call after one unit of silence.
    int ReceiveWithin(std::string* frame, int lockWaitMs, int frameWaitMs);
    int ReceiveWithin(std::string* frame, int lockWaitMs) {
        return ReceiveWithin(frame, lockWaitMs, kFrameWaitMs);
    }
    // At the start of an operation, before anything is purged: a network line connects again
    // or takes the terminal's connection; a device is left as it is.
    void PrepareOperation();

    // Something has arrived that no receive has taken yet; asks the line without waiting.
    bool InputWaiting();
    int Purge();
    int BuildModeString(int baudRate, const std::string& mode);
    int CheckPortNumber(short portNumber);

    short crcFlag = 0;
    short ackFlag = 0;
    short cbckFlag = 0;

    const std::string& PortName() const { return portName; }
    const std::string& ModeString() const { return modeString; }

    // Read wait of one character, in milliseconds: the unit of silence of the link layer.
    static constexpr int kReadTimeoutMs = 120;
    // A lock held longer than this by a send is a stuck peer, not a busy line.
    static constexpr int kLockWaitMs = 5000;
    // How long a frame that has begun may take when the caller names no wait of its own.
    static constexpr int kFrameWaitMs = 5000;

    // The line under the port (nullptr when a COM name named none).
    platform::SerialLine* Line() const { return portHandle.get(); }
    const char* TracePrefix() const { return tracePrefix; }

  private:
    int OpenPort(const std::string& portName, int baudRate, const std::string& devicePath);
    int sendFrame(const std::string& frame);
    int receiveFrame(std::string* frame, int lockWaitMs, int frameWaitMs);
    // The line's own events, said in the trace (link/PortEvents.cpp).
    void onLineEvent(const platform::LineEvent& event) override;
    void traceOpened(const platform::OpenedLine& opened);
    // A line (and a connection) is there to carry bytes.
    bool haveLine() const { return portHandle && portHandle->present(); }
    // What the port knew of the connection before: a new one starts clean.
    void forgetConnection();
    // Reads what the line has within kReadTimeoutMs into the emptied buffer; false when the
    // line stayed silent or went down.
    bool fillBuffer();
    void traceSkipped(size_t skipped);
    // Said once, the first time the line stays silent.
    void traceWaiting();
    // Names the lock failure, with the holder when it is known.
    void traceLockWait(const char* which, const platform::NamedMutex& m);

    std::string portName;
    int status = -1;
    std::unique_ptr<platform::SerialLine> portHandle;
    std::string modeString;
    int waitLogged = 0;
    std::string lineMode;
    int openResult = -10;
    platform::NamedMutex receiveMutex;
    platform::NamedMutex sendMutex;

    int baud = 19200;
    const char* tracePrefix = "CRS232::";
    bool hangUpLogged = false;
    std::atomic<bool> lineDown{false};
    // Set while the line closes: a line that says how it closed is not said closed again.
    bool closeTold = false;
    // Room for the longest frame and its trailer: a frame that has arrived whole is taken in
    // one read.
    char rxBuf[4096];
    size_t rxPos = 0;
    size_t rxLen = 0;
};

#endif
