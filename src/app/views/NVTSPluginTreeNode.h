// The add-effect menu's tree of installed plug-ins: vendors, their categories, plug-in names.
// Threads: GUI thread.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>

class NVTSPluginTreeNode;

// Name order (bytes as unsigned characters), then the identifier, so that two plug-ins of one
// name under one vendor and category are both kept. Empty pointers sort first.
struct NVTSComparePluginTreeNodes {
    bool operator()(std::shared_ptr<NVTSPluginTreeNode> first, std::shared_ptr<NVTSPluginTreeNode> second) const;
};

class NVTSPluginTreeNode {
public:
    std::string name;
    std::string identifier;
    std::set<std::shared_ptr<NVTSPluginTreeNode>, NVTSComparePluginTreeNodes> children;

    void addLeafNode(std::list<std::string>& path, const std::string& leafName, const std::string& leafIdentifier);
    void removeNodesWithoutSiblings();
};
