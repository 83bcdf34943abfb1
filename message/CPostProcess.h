// The message layer of one line: its configuration, the application-message codec, the
// exchanges with the terminal and the data-container lookups. Each terminal session holds one;
// g_postProcess is the first one, which a process with one line uses (and its tools and tests).
#ifndef VESKA_MESSAGE_CPOSTPROCESS_H
#define VESKA_MESSAGE_CPOSTPROCESS_H

#include <atomic>
#include <cstdint>
#include <string>

#include "link/FrameFormat.h"
#include "message/AnswerMatch.h"
#include "message/JournalSettings.h"
#include "message/RequestGate.h"

class CPreProcess;
class CRS232;
struct _dictionary_;

class CPostProcess {
  public:
    CPostProcess();
    virtual ~CPostProcess();
    CPostProcess(const CPostProcess&) = delete;
    CPostProcess& operator=(const CPostProcess&) = delete;

    // Configuration.
    int configureECRAPI(unsigned short portNumber);
    void setTimeouts(int trans, int oper, int endDay, int eTopUp);

    // Application messages.
    int Empil(std::string dataContainer, std::string* fctID, short sequence, std::string* out);
    int Depil(std::string message, std::string* fctID, std::string* dataContainer);

    // Exchanges with the terminal.
    int communicateClient(std::string dataOut, std::string* dataIn, std::string fctOut,
                          std::string* fctIn);
    int SendAppli(std::string data, std::string fctID);
    int ReceiveAppli(std::string* dataIn, std::string fctExpected, std::string* fctIn);

    // Readies the line for a new operation, before its first request: reopens a line that
    // went down, then drops what is pending, which cannot belong to this operation.
    void BeginOperation();
    // Sends the abort request "F007" at once, while another thread may be running an
    // operation and waiting on the line: nothing is purged, nothing is read (the running
    // receiver takes the terminal's acknowledgement) and no state of the running operation is
    // touched. 0 when the request was written, -2 when the line is down or not open.
    int SendAbort(std::string data);

    // Data containers.
    std::string getTagValue(std::string* container, std::string subTag);
    void addTagValue(std::string* container, std::string tag, std::string value);
    void addTagLength(std::string* container, std::string tag, int length);

    // The serial port the frame layer holds, or nullptr.
    CRS232* Port() const;
    // Closes and releases the port; the frame layer is left without one.
    void ReleasePort();
    // Closes the line but keeps the port, whose name and status stay readable.
    void ClosePort();
    // Drops what is pending on the line in both directions; nothing without a port.
    void PurgePort();
    // Readies the line for an operation: a network line reconnects or takes the terminal's
    // connection; a serial line is left as it is.
    void PrepareLine();
    // The name of the line the port opened ("" without a port), as the journal records it.
    std::string PortName() const;

    CPreProcess* preProcess;
    int32_t curTrnsTimeout = 0;
    int32_t curOprTimeout = 0;
    int32_t curEndDayTimeout = 0;
    int32_t curAckTimeout = 0;
    int32_t curCallbackTimeout = 0;
    int32_t trnsTimeout = 0;
    int32_t endDayTimeout = 0;
    int32_t oprTimeout = 0;
    int32_t ackTimeout = 0;
    int32_t callbackTimeout = 0;
    int32_t curETopUpTimeout = 0;
    int32_t eTopUpTimeout = 0;
    int32_t responseTimeout = 0;
    int16_t connectionMode = 0;
    std::string fctRef;
    int32_t baudRate = 0;
    // The [JOURNAL] section of the last configuration that could be read.
    JournalSettings journal;
    // Which operation each message from the terminal belongs to: the operation on the line, the
    // last final acknowledged, and the earlier operation left without its final.
    answer::DialogueState dialogue;
    // When this line's request of the operation under way is written.
    RequestGate requestGate;

    // The longest message one frame carries.
    static constexpr size_t kMaxMessage = frame::kMaxData;

  private:
    int configureNetwork(_dictionary_* ini);
    void applySwitches(_dictionary_* ini);
    // True when an "AK" frame acknowledges an abort request sent while this operation ran.
    bool TakeAbortAck(const std::string& ackData);
    // True when an "NK" frame refuses an abort request sent while this operation ran: the
    // terminal goes on with the operation.
    bool TakeAbortRefusal(const std::string& nakData);
    // A message read intact that is a final already acknowledged, or the late final of the
    // earlier operation: acknowledged (and the late one recorded against its operation). True
    // when it was one of them; the wait for the current operation's answer goes on.
    bool settleEarlierFinal(const std::string& message, const answer::Verdict& verdict,
                            bool acknowledged);
    // Before the line is purged for a new operation: the late final of the unanswered
    // operation that has already arrived is taken rather than dropped.
    void takeWaitingFinals();
    // A frame that is no message of the operation under way: traced, and refused with "NK" in
    // the acknowledged dialogue when it was damaged, so that the terminal sends it again.
    void skipFrame(int status, const std::string& data, std::string fctExpected, bool acknowledged);

    // A message the terminal sent instead of an acknowledgement: the next receive takes it.
    std::string pendingMessage;
    // Acknowledgements of abort requests not yet seen by the running receiver.
    std::atomic<int> abortAcksPending{0};

    char tcSupport[20] = {};
    char tcPortName[20] = {};
};

// The first line of the process: sessions take it while no other holds it.
extern CPostProcess* g_postProcess;

#endif
