/*
 * Builds the tagged result item that callers receive through DC2.
 */
#include "api/Outcome.h"

#include "message/CPostProcess.h"
#include "message/VeskaConsts.h"

namespace VESKA_ECR_INTERFACE {

std::string Outcome::resultItem() const {
    std::string item;
    // g_postProcess does this whichever session's line ran the operation.
    if (!code.empty()) g_postProcess->addTagValue(&item, VeskaConsts::SubTAGs::tag0008, code);
    return item;
}

}  // namespace VESKA_ECR_INTERFACE
