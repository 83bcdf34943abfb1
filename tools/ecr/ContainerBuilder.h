// The container of a request, put together from --item KEY=VALUE arguments.
#ifndef VESKA_TOOLS_ECR_CONTAINERBUILDER_H
#define VESKA_TOOLS_ECR_CONTAINERBUILDER_H

#include <string>
#include <utility>
#include <vector>

namespace ecr {

// Builds a container: items in order; a group key with an empty value gets, as its length,
// the length of the items after it up to the next group.
class ContainerBuilder {
  public:
    // "KEY=VALUE"; false with a reason when the text is not an item.
    bool add(const std::string& keyEqualsValue, std::string& error);
    std::string build(const std::string& prefix) const;

  private:
    std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace ecr

#endif
