// A binary heap of open nodes for the path search: cheapest first and,
// among equal costs, newest first. Each entry is one number: the cost's bits
// in an order-keeping form above, the node counted down below.
#pragma once
#include <cstdint>
#include <cstring>

namespace open_set {

// The cost's bits turned so that unsigned order is float order (costs are
// never NaN; adding 0 turns a -0 into +0, which the float order equates).
inline uint32_t ordered_bits(float cost) {
    cost += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &cost, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Cheaper first; among equal costs the newer node, so that among equally
// short routes units always take the same one.
inline uint64_t key(float cost, int node) {
    return (static_cast<uint64_t>(ordered_bits(cost)) << 32) | static_cast<uint32_t>(INT32_MAX - node);
}

inline int key_node(uint64_t k) { return INT32_MAX - static_cast<int32_t>(k & 0xFFFFFFFFu); }

// The caller keeps count below the heap's room.
inline void push(uint64_t* heap, int32_t& count, uint64_t k) {
    int i = count++;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (heap[parent] <= k) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = k;
}

// Removes the first entry: the hole goes down to a leaf along the smaller
// children, then the last entry rises from there (few steps, as it is large).
// The freed last slot holds the largest key meanwhile, so a missing right
// child is never chosen and the choice needs no branch.
inline void pop(uint64_t* heap, int32_t& count) {
    const int n = --count;
    if (n == 0) return;
    const uint64_t moved = heap[n];
    heap[n] = UINT64_MAX;
    int i = 0;
    for (int child = 1; child < n; child = 2 * i + 1) {
        child += heap[child + 1] < heap[child] ? 1 : 0;
        heap[i] = heap[child];
        i = child;
    }
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (heap[parent] <= moved) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = moved;
}

}  // namespace open_set
