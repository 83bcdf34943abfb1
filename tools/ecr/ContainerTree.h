// A data container read as a tree: groups (keys beginning with "A") hold the items that follow
// them up to the next group; items before the first group stand at the top.
#ifndef VESKA_TOOLS_ECR_CONTAINERTREE_H
#define VESKA_TOOLS_ECR_CONTAINERTREE_H

#include <string>
#include <vector>

namespace ecr {

struct Node {
    std::string key;
    std::string value;  // items only
    bool group = false;
    std::vector<Node> items;  // groups only
};

struct ContainerTree {
    std::vector<Node> nodes;
    // What could not be read as items (a bad length, a value cut short), from there to the end.
    std::string unread;

    static ContainerTree Read(const std::string& dc);
    // Every item's value in order, groups left out: the lines of a display or print request.
    // A container that is not items at all is one line as it is.
    static std::vector<std::string> Lines(const std::string& dc);
};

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
