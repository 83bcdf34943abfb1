// What the doctor finds, printed as it goes: a heading per step, then one line per finding.
#ifndef VESKA_TOOLS_ECR_DOCTOR_REPORT_H
#define VESKA_TOOLS_ECR_DOCTOR_REPORT_H

#include <iostream>
#include <string>

namespace doctor {

class Report {
  public:
    void heading(const std::string& title) { std::cout << "\n" << title << "\n"; }
    void ok(const std::string& what) { std::cout << "  [ok]   " << what << "\n"; }
    void info(const std::string& what) { std::cout << "         " << what << "\n"; }
    // Works, but not as written.
    void warn(const std::string& what, const std::string& mend) {
        ++warnings_;
        finding("[warn] ", what, mend);
    }
    // Stands between the host and the terminal.
    void fail(const std::string& what, const std::string& mend) {
        ++failures_;
        finding("[FAIL] ", what, mend);
    }
    int failures() const { return failures_; }
    int warnings() const { return warnings_; }

  private:
    void finding(const char* mark, const std::string& what, const std::string& mend) {
        std::cout << "  " << mark << what << "\n";
        if (!mend.empty()) std::cout << "         how to mend: " << mend << "\n";
    }
    int failures_ = 0;
    int warnings_ = 0;
};

}  // namespace doctor

#endif
