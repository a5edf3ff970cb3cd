// A search tree balanced by subtree sizes (no random priorities), used as the cache of the
// specced constants. Nodes are never removed; the tree is not synchronised (its owner locks).
//
// Order must give static int Compare(const Key& key, const Key& nodeKey): negative goes left,
// 0 matches, positive goes right.
#pragma once

#include <cstdint>
#include <cstdlib>

template <class Key, class Value>
struct TTreapNode {
    Key key;
    Value value;
    TTreapNode* left = nullptr;
    TTreapNode* right = nullptr;
    TTreapNode* parent = nullptr;
    int32_t size = 1;  // nodes of this subtree, itself included
};

template <class Key>
struct TTreapCompositeKey;

template <class Key, class Value, class Order = TTreapCompositeKey<Key>>
class TTreap {
public:
    using Node = TTreapNode<Key, Value>;

    static int32_t SizeOf(const Node* node) { return node != nullptr ? node->size : 0; }

    static Node* Find(Node* root, const Key& key)
    {
        while (root != nullptr) {
            const int c = Order::Compare(key, root->key);
            if (c == 0)
                return root;
            root = c < 0 ? root->left : root->right;
        }
        return nullptr;
    }

    // Inserts key with value (an equal key takes the new value when replace is set) and returns
    // the new root; *found (when not null) receives the key's node.
    static Node* Insert(Node* root, const Key& key, const Value& value, Node** found, bool replace)
    {
        Node* parent = nullptr;
        Node** slot = &root;
        while (*slot != nullptr) {
            const int c = Order::Compare(key, (*slot)->key);
            if (c == 0) {
                if (replace && !((*slot)->value == value))
                    (*slot)->value = value;
                if (found != nullptr)
                    *found = *slot;
                return root;
            }
            parent = *slot;
            slot = c < 0 ? &parent->left : &parent->right;
        }
        Node* node = new Node{key, value, nullptr, nullptr, parent, 1};
        *slot = node;
        for (Node* x = parent; x != nullptr;) {
            Node* up = x->parent;
            ++x->size;
            x = Rebalance(x);
            if (up == nullptr)
                root = x;
            x = up;
        }
        if (found != nullptr)
            *found = node;
        return root;
    }

private:
    static int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

    // Rotates at x while a rotation narrows the difference of its subtree sizes; returns the
    // subtree's root, linked into x's parent.
    static Node* Rebalance(Node* x)
    {
        for (;;) {
            const int32_t l = SizeOf(x->left), r = SizeOf(x->right);
            if (x->right != nullptr &&
                Abs(l + SizeOf(x->right->left) + 1 - SizeOf(x->right->right)) < r - l) {
                x = RotateLeft(x);
            } else if (x->left != nullptr &&
                       Abs(SizeOf(x->left->right) + r + 1 - SizeOf(x->left->left)) < l - r) {
                x = RotateRight(x);
            } else {
                return x;
            }
        }
    }

    static void Relink(Node* parent, Node* from, Node* to)
    {
        to->parent = parent;
        if (parent != nullptr) {
            if (parent->left == from)
                parent->left = to;
            else
                parent->right = to;
        }
    }

    static Node* RotateLeft(Node* x)
    {
        Node* r = x->right;
        Relink(x->parent, x, r);
        r->size = x->size;
        x->size = x->size - SizeOf(r->right) - 1;
        x->right = r->left;
        if (x->right != nullptr)
            x->right->parent = x;
        r->left = x;
        x->parent = r;
        return r;
    }

    static Node* RotateRight(Node* x)
    {
        Node* l = x->left;
        Relink(x->parent, x, l);
        l->size = x->size;
        x->size = x->size - SizeOf(l->left) - 1;
        x->left = l->right;
        if (x->left != nullptr)
            x->left->parent = x;
        l->right = x;
        x->parent = l;
        return l;
    }
};
