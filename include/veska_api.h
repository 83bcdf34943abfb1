// Public interface of the VESKA ECR-EFT library: the only header a cash-register
// application needs to drive a card-payment terminal over a serial line.
//
// Use:
//   API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);   // reads Config/ECREFTApi.ini
//   api->setDisplayFunction(onDisplay);                     // optional callbacks
//   std::string result, response;
//   api->Payment(request, &result, &response);               // blocks until the sale ends
//   VESKA_ECR_INTERFACE::delAPI(api);
//
// Every operation is synchronous and reports only through its outputs: the first output
// receives one data-container item "0008" "0004" <4-character result code>, the second the
// terminal's final response container. "106B" means the terminal did not answer in time,
// "1068" any other failure of the exchange, "1100" an empty final response; every other code
// comes from the terminal. Outputs are replaced, never appended to; a null output pointer
// is skipped.
//
// "106C" means another operation was running on the object's line: the call was refused at once.
//
// Threading: the library starts no threads. Its locks guard each write and each read on the
// line (per-device locks, which other processes respect too) and the C interface's list of
// objects. The API objects made for one port share its line and its dialogue state, so one
// operation runs at a time on that line; objects made for other ports have lines of their own,
// whose operations run at the same time. An operation called while another runs on its line
// (from another thread, through another object for the port, or from inside a callback)
// returns at once with "106C" and an empty second output, and disturbs nothing.
// Abort is the exception: called while an operation runs, from any thread or from a callback,
// it sends the abort request at once and returns (empty output, or "1068" when the line is
// down); the running operation then ends with whatever the terminal answers (a cancelled code,
// or "0000" if the card was already through) or its own time-out. delAPI, ClosePort and
// newAPI wait for the running operation of their line to end; they send no abort. Deleting an
// object closes its line only when no other object of that port remains.
//
// When the terminal's final response reached the line intact, the caller gets exactly that
// response: noise before it is skipped, frames without message data are ignored, a money
// request is never sent twice except as the numbered attempts of the acknowledged dialogue.
// A line that hangs up ends the wait at once with "1068"; the next operation reopens the
// configured device path.
//
// Callbacks run on the caller's thread in the middle of an operation:
//   - DisplayFunction and PrintFunction receive the terminal's request container;
//   - ECRInputFunction receives the terminal's request container by value and two answer
//     strings. When the callback fills the first answer string with a data container, that
//     container is sent to the terminal as the answer to its input request; otherwise the
//     answer carries an empty container. The second answer string is not sent.
// A callback's int result is ignored; an exception thrown by a callback is caught and traced,
// and the dialogue goes on as if it had returned.
#ifndef VESKA_API_H
#define VESKA_API_H

#include <string>

#if defined(_WIN32)
// veska_api.dll exports the interface; a host imports it. VESKA_STATIC: linked in whole.
#if defined(VESKA_BUILDING_LIBRARY)
#define VESKA_EXPORT __declspec(dllexport)
#elif defined(VESKA_STATIC)
#define VESKA_EXPORT
#else
#define VESKA_EXPORT __declspec(dllimport)
#endif
#else
#define VESKA_EXPORT __attribute__((visibility("default")))
#endif

namespace VESKA_ECR_INTERFACE {

typedef int (*DisplayFunction)(std::string* DC);
typedef int (*PrintFunction)(std::string* DC);
typedef int (*ECRInputFunction)(std::string DC1, std::string* DC2, std::string* DC3);

// The do-nothing base class. Its virtual operations are in a fixed order that binary hosts
// rely on: never reorder, insert or remove one.
class VESKA_EXPORT API_Interface {
  public:
    API_Interface();
    explicit API_Interface(int port);
    virtual ~API_Interface();

    virtual void SignOn(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void OpenSession(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void Payment(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void RefillCard(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void Abort(std::string DC1, std::string* DC2);
    virtual void CloseSession(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void SignOff(std::string* DC3);
    virtual void ManualEndOfDay(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void TotalReceipt(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void TransactReceiptDuplicate(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void TransactStatus(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void EchoTest(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void TransLog(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void Void(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void ETopUp(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void ETopUpStatus(std::string DC1, std::string* DC2, std::string* DC3);
    virtual void setPrintFunction(PrintFunction fn);
    virtual void setDisplayFunction(DisplayFunction fn);
    virtual void setECRInputFunction(ECRInputFunction fn);
    virtual int getAPIStatus();

    void ClosePort();
};

// The implementation. Constructing it reads Config/ECREFTApi.ini under the current directory
// and opens the configured serial port; getAPIStatus() then returns 0, or -10 when the file
// could not be read or names an unsupported connection. A port that failed to open leaves the
// status at 0: its operations end with "1068". Destroying it closes the serial port.
class VESKA_EXPORT VESKAAPI : public API_Interface {
  public:
    VESKAAPI();
    explicit VESKAAPI(int port);
    ~VESKAAPI() override;
    VESKAAPI(const VESKAAPI&) = delete;
    VESKAAPI& operator=(const VESKAAPI&) = delete;

    void SignOn(std::string DC1, std::string* DC2, std::string* DC3) override;
    void OpenSession(std::string DC1, std::string* DC2, std::string* DC3) override;
    void Payment(std::string DC1, std::string* DC2, std::string* DC3) override;
    void RefillCard(std::string DC1, std::string* DC2, std::string* DC3) override;
    // On success the output is empty: no answer is awaited for an abort request.
    void Abort(std::string DC1, std::string* DC2) override;
    void CloseSession(std::string DC1, std::string* DC2, std::string* DC3) override;
    // Sends an empty container; only the response container is returned.
    void SignOff(std::string* DC3) override;
    void ManualEndOfDay(std::string DC1, std::string* DC2, std::string* DC3) override;
    void TotalReceipt(std::string DC1, std::string* DC2, std::string* DC3) override;
    void TransactReceiptDuplicate(std::string DC1, std::string* DC2, std::string* DC3) override;
    void TransactStatus(std::string DC1, std::string* DC2, std::string* DC3) override;
    void EchoTest(std::string DC1, std::string* DC2, std::string* DC3) override;
    void TransLog(std::string DC1, std::string* DC2, std::string* DC3) override;
    void Void(std::string DC1, std::string* DC2, std::string* DC3) override;
    void ETopUp(std::string DC1, std::string* DC2, std::string* DC3) override;
    void ETopUpStatus(std::string DC1, std::string* DC2, std::string* DC3) override;
    void setPrintFunction(PrintFunction fn) override;
    void setDisplayFunction(DisplayFunction fn) override;
    void setECRInputFunction(ECRInputFunction fn) override;
    int getAPIStatus() override;

    // Not reachable through an API_Interface pointer.
    void EligibilityCheck(std::string DC1, std::string* DC2, std::string* DC3);
    void RecordDiscount(std::string DC1, std::string* DC2, std::string* DC3);

    void ClosePort();

    // Carries one operation to the terminal and back; called directly by the operations.
    static unsigned int FunctionTemplate(void* api);

  private:
    void InitAPI();
    bool isBusy(std::string* DC2, std::string* DC3);
    int preService();
    void runOperation(const char* name, const char* fctID, const std::string& input,
                      bool viaPreService, std::string* DC2, std::string* DC3);

    unsigned short portNumber;
    int apiStatus;
    DisplayFunction displayFunction;
    PrintFunction printFunction;
    ECRInputFunction ecrInputFunction;
};

VESKA_EXPORT API_Interface* newAPI(int port);
// Waits for an operation running on another thread to end, then destroys the object. It sends
// no abort: call Abort first to cancel.
VESKA_EXPORT void delAPI(API_Interface* api);

}  // namespace VESKA_ECR_INTERFACE

#endif
