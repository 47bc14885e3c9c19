// A list of distinct values in the order they were first met: the INFO and
// JUNK texts of an AVI file, the tags and attachments other walkers collect.
// Finding a repeat costs O(log n), so a file made of thousands of small
// chunks does not make the walk quadratic.
#pragma once

#include <set>
#include <vector>

namespace quarvelin {

template <class T>
class InfoSet {
public:
    // Appends value unless an equal value is in the list; true when appended.
    bool add(const T& value) {
        if (!seen_.insert(value).second)
            return false;
        items_.push_back(value);
        return true;
    }
    const std::vector<T>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }

private:
    std::vector<T> items_;
    std::set<T> seen_;
};

// The set under a key of an info table, created when absent.
template <class T>
bool info_set_add(InfoSet<T>& set, const T& value) {
    return set.add(value);
}

}  // namespace quarvelin
