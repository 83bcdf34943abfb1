// The serial line to the terminal: opens a COM port, writes whole frames, reads one frame at
// a time with 120 ms of silence as its unit of waiting.
#ifndef VESKA_LINK_CRS232_H
#define VESKA_LINK_CRS232_H

#include <atomic>
#include <memory>
#include <string>

#include "platform/NamedMutex.h"
#include "platform/SerialLine.h"

class CRS232 {
  public:
    // Opens the port: portName must be "COM<n>"; the device is devicePath when given,
    // /dev/ttyS<n-1> otherwise.
    CRS232(const std::string& portName, int baudRate, const std::string& devicePath = "");
    // Uses a line that is already open (another transport, or bytes from memory).
    CRS232(std::unique_ptr<platform::SerialLine> line, const std::string& name);
    virtual ~CRS232();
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
    // Receive, with the wait for the receive lock bounded by lockWaitMs.
    int ReceiveWithin(std::string* frame, int lockWaitMs);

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

  protected:
    // For another transport: no line yet, the given trace prefix, and send and receive locks of
    // its own (lockName becomes part of their names).
    CRS232(const std::string& name, const char* tracePrefix, const std::string& lockName);
    // Puts a line in place (or none); status 3 when it is open, -1 otherwise.
    void SetLine(std::unique_ptr<platform::SerialLine> line);
    platform::SerialLine* Line() const { return portHandle.get(); }
    const char* TracePrefix() const { return tracePrefix; }

  private:
    int OpenPort(const std::string& portName, int baudRate, const std::string& devicePath);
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
    // What the port was opened with, for a reopen; empty for a line handed in open.
    std::string configuredName;
    int configuredBaud = 0;
    std::string configuredPath;
    // Room for the longest frame and its trailer: a frame that has arrived whole is taken in
    // one read.
    char rxBuf[4096];
    size_t rxPos = 0;
    size_t rxLen = 0;
};

#endif
