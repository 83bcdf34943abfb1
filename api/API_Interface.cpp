/*
 * Gives the interface's members bodies that do nothing: a call that ends here returns at once,
 * leaves the output strings as the caller passed them, and has no way to report that no work was
 * done. The setters drop the function they are given and the constructor ignores its number, so
 * the class keeps no state here and its calls may come in any order.
 */
#include "veska_api.h"

namespace VESKA_ECR_INTERFACE {

API_Interface::API_Interface() = default;
API_Interface::API_Interface(int) {}
API_Interface::~API_Interface() = default;

void API_Interface::SignOn(std::string, std::string*, std::string*) {}
void API_Interface::OpenSession(std::string, std::string*, std::string*) {}
void API_Interface::Payment(std::string, std::string*, std::string*) {}
void API_Interface::RefillCard(std::string, std::string*, std::string*) {}
void API_Interface::Abort(std::string, std::string*) {}
void API_Interface::CloseSession(std::string, std::string*, std::string*) {}
void API_Interface::SignOff(std::string*) {}
void API_Interface::ManualEndOfDay(std::string, std::string*, std::string*) {}
void API_Interface::TotalReceipt(std::string, std::string*, std::string*) {}
void API_Interface::TransactReceiptDuplicate(std::string, std::string*, std::string*) {}
void API_Interface::TransactStatus(std::string, std::string*, std::string*) {}
void API_Interface::EchoTest(std::string, std::string*, std::string*) {}
void API_Interface::TransLog(std::string, std::string*, std::string*) {}
void API_Interface::Void(std::string, std::string*, std::string*) {}
void API_Interface::ETopUp(std::string, std::string*, std::string*) {}
void API_Interface::ETopUpStatus(std::string, std::string*, std::string*) {}
void API_Interface::setPrintFunction(PrintFunction) {}
void API_Interface::setDisplayFunction(DisplayFunction) {}
void API_Interface::setECRInputFunction(ECRInputFunction) {}
// Always 0, whatever was called before, so a 0 from this body says nothing about an operation's
// result.
int API_Interface::getAPIStatus() {
    return 0;
}
void API_Interface::ClosePort() {}

}  // namespace VESKA_ECR_INTERFACE
