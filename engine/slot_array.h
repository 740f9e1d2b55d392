// cSlotArray<T, N>: the pool every kind of the object table lives in.
//
// N owning pointers, null where a slot is empty. `count` is the highest
// occupied slot plus one (0 when empty), so loops run `for (i < count)` and
// skip empty slots. Creation takes the lowest empty slot; a full array answers
// -1 and nothing is made. Indexing out of range or into an empty slot answers
// nullptr, so a slot number from a script can be used without further checks.
// Single-slot kinds use N = 1 and read like a plain pointer.
#pragma once

template <class T, int N>
struct cSlotArray {
    T* slot[N] = {};
    int count = 0;  // highest occupied slot + 1

    static constexpr int Size() { return N; }

    // The instance in slot i, or nullptr when i is out of range or empty.
    T* Get(int i) const { return (i >= 0 && i < N) ? slot[i] : nullptr; }
    T* operator[](int i) const { return Get(i); }

    // Lowest empty slot, or -1 when every slot is taken.
    int FirstEmpty() const {
        for (int i = 0; i < N; i++)
            if (!slot[i]) return i;
        return -1;
    }

    // Stores p in the empty slot s and raises the count to cover it.
    void Put(int s, T* p) {
        slot[s] = p;
        if (s >= count) count = s + 1;
    }

    // Constructs an instance with make() in the first empty slot; the maker
    // runs before the count is raised. Answers the slot or -1 when full.
    template <class Make>
    int Create(Make make) {
        int s = FirstEmpty();
        if (s < 0) return -1;
        Put(s, make());
        return s;
    }

    // count := highest occupied slot + 1.
    void Recount() {
        int c = N;
        while (c > 0 && !slot[c - 1]) c--;
        count = c;
    }

    // Destroys the instance in slot i (if any) and recounts; out of range does nothing.
    void Delete(int i) {
        if (i < 0 || i >= N) return;
        Free(i);
        Recount();
    }

    // Destroys the instance in slot i (if any) without recounting.
    void Free(int i) {
        delete slot[i];
        slot[i] = nullptr;
    }

    // Destroys every instance; count := 0.
    void DeleteAll() {
        for (int i = 0; i < N; i++) Free(i);
        count = 0;
    }

    // Forgets every pointer without destroying (table reset at construction).
    void Clear() {
        for (int i = 0; i < N; i++) slot[i] = nullptr;
        count = 0;
    }

    // Single-slot kinds read like a pointer: `if (e->bloom) e->bloom->Draw();`.
    operator T*() const {
        static_assert(N == 1, "only a single-slot kind reads as a pointer");
        return slot[0];
    }
    T* operator->() const {
        static_assert(N == 1, "only a single-slot kind reads as a pointer");
        return slot[0];
    }
};
