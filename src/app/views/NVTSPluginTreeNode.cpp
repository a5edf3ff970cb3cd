/*
 * Builds a tree by inserting leaves along a path of group names, then shortens it. addLeafNode
 * finds or creates one group per path entry and uses the path up; removeNodesWithoutSiblings drops
 * levels that hold a single group. Groups are recognised by an empty identifier.
 */
#include "app/views/NVTSPluginTreeNode.h"

bool NVTSComparePluginTreeNodes::operator()(std::shared_ptr<NVTSPluginTreeNode> first,
                                            std::shared_ptr<NVTSPluginTreeNode> second) const
{
    if (!first || !second)
        return !first && second;
    if (first->name != second->name)
        return first->name < second->name;  // std::string compares chars as unsigned
    return first->identifier < second->identifier;
}

void NVTSPluginTreeNode::addLeafNode(std::list<std::string>& path, const std::string& leafName,
                                     const std::string& leafIdentifier)
{
    if (path.empty()) {
        auto leaf = std::make_shared<NVTSPluginTreeNode>();
        leaf->name = leafName;
        leaf->identifier = leafIdentifier;
        children.insert(leaf);
        return;
    }
    const std::string group = path.front();
    std::shared_ptr<NVTSPluginTreeNode> child;
    for (const auto& node : children)
        if (node && node->identifier.empty() && node->name == group) {
            child = node;
            break;
        }
    if (!child) {
        child = std::make_shared<NVTSPluginTreeNode>();
        // Named before the insert, since the set sorts by name; changing a node's name or
        // identifier while it is in a set would break the order.
        child->name = group;
        children.insert(child);
    }
    path.pop_front();
    child->addLeafNode(path, leafName, leafIdentifier);
}

void NVTSPluginTreeNode::removeNodesWithoutSiblings()
{
    // A lone group gives way to its children, repeatedly: A > B > {x, y} becomes {x, y}. A lone
    // leaf stays.
    if (children.size() == 1) {
        auto only = *children.begin();
        if (only && !only->children.empty() && only.get() != this) {
            auto grandChildren = only->children;
            children = std::move(grandChildren);
            removeNodesWithoutSiblings();
            return;
        }
    }
    for (const auto& child : children)
        if (child)
            child->removeNodesWithoutSiblings();
}
