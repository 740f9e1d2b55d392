// A stop check asked on counted work, for the long steps of a model load.
#pragma once

#include <cstdint>
#include <vector>

// A stop check asked on counted work, for the long steps of a load: Count(n)
// adds n items (a vertex, a corner, a triangle) and asks the check once for
// every kItems of them; once it said stop, the answer stays.
struct cWorkStop {
    static constexpr int64_t kItems = int64_t(1) << 17;
    bool (*check)() = nullptr;
    bool stopped = false;
    int64_t work = 0;

    bool Now() {
        if (!stopped && check) stopped = check();
        return stopped;
    }
    bool Count(int64_t items) {
        work += items;
        if (work < kItems) return stopped;
        work = 0;
        return Now();
    }
    // `list` as n copies of `value`, written a piece at a time with the work
    // counted (a big list's fresh pages cost as much as its writes); false
    // once the check says stop.
    template <class T>
    bool Fill(std::vector<T>& list, size_t n, const T& value) {
        list.clear();
        if (list.capacity() < n) {
            std::vector<T>().swap(list);
            list.reserve(n);
        }
        while (list.size() < n) {
            const size_t piece = n - list.size() < size_t(kItems) ? n - list.size() : size_t(kItems);
            list.insert(list.end(), piece, value);
            if (Count((int64_t)piece)) return false;
        }
        return true;
    }
};
