// veska-ecr shows card numbers masked, as the trace does, unless --show-card-numbers asks for
// them: its output ends up in terminals' scrollback, tickets and support mails.
#ifndef VESKA_TOOLS_ECR_CARDNUMBERS_H
#define VESKA_TOOLS_ECR_CARDNUMBERS_H

#include <string>

namespace ecr {

void ShowCardNumbers(bool show);

// A text (a value, a display line), and a whole data container walked item by item.
std::string Masked(const std::string& text);
std::string MaskedContainer(const std::string& dc);
// One item's value, masked by what the item is.
std::string MaskedItem(const std::string& key, const std::string& value);

}  // namespace ecr

#endif
