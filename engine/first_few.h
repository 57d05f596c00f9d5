// Things of one kind that a conversion tells the user about: how many there were, and the first
// few of them, which the messages name one by one before they give the count of the rest.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tabrel {

template <class T, size_t Kept>
struct FirstFew {
    static constexpr size_t kKept = Kept;

    size_t count = 0;
    std::vector<T> first;  // the first kKept of them

    void Note(T item) {
        if (count++ < kKept) {
            first.push_back(std::move(item));
        }
    }
};

}  // namespace tabrel
