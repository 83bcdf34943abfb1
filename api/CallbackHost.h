// The binary object's callbacks as a host, as they are when the run starts: the host replaces
// them between operations, and the object may be deleted from inside one of them.
#ifndef VESKA_API_CALLBACKHOST_H
#define VESKA_API_CALLBACKHOST_H

#include <string>

#include "api/Host.h"
#include "veska_api.h"

namespace VESKA_ECR_INTERFACE {

class CallbackHost : public Host {
  public:
    CallbackHost(DisplayFunction onDisplay, PrintFunction onPrint, ECRInputFunction onInput)
        : display_(onDisplay), print_(onPrint), input_(onInput) {}
    void display(std::string* dc) override {
        if (display_ != nullptr) display_(dc);
    }
    void print(std::string* dc) override {
        if (print_ != nullptr) print_(dc);
    }
    // The second answer string is not sent.
    void input(const std::string& dc, std::string* answer) override {
        std::string unused;
        if (input_ != nullptr) input_(dc, answer, &unused);
    }

  private:
    DisplayFunction display_;
    PrintFunction print_;
    ECRInputFunction input_;
};

}  // namespace VESKA_ECR_INTERFACE

#endif
