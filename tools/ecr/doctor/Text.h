// Small text helpers of the doctor's messages.
#ifndef VESKA_TOOLS_ECR_DOCTOR_TEXT_H
#define VESKA_TOOLS_ECR_DOCTOR_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace doctor {

std::string lower(std::string s);
std::string inQuotes(const std::string& s);
size_t editDistance(const std::string& a, const std::string& b);
std::string joined(const std::vector<std::string>& items);

}  // namespace doctor

#endif
