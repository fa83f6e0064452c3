// The generator of scripted players (the soak, the headless simulator's
// random player): xorshift64*, kept apart from the game's own generator so
// that scripted input never changes the rules' draws.
#pragma once
#include <cstdint>

class InputDice {
public:
    explicit InputDice(uint64_t state) : state_(state) {}

    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    int below(int n) { return int((next() >> 33) % uint64_t(n)); }  // 0 .. n-1
    bool one_in(int n) { return below(n) == 0; }
    int between(int low, int high) {  // low .. high
        const uint64_t span = uint64_t(int64_t(high) - low + 1);
        return int(int64_t(low) + int64_t(next() % span));
    }

private:
    uint64_t state_;
};
