// A player who only recruits and defends, as a careful beginner plays: it
// spends its gold recruiting the neutral monsters that join most readily,
// brings its units home to its leader, and sends the nearest of them
// against any enemy unit that comes near home. It never attacks first and
// never sends anyone to a mine. It plays through the mouse like a person:
// it moves its own view onto the unit it wants (a view is local, the rules
// never see it) and holds a button there; its input becomes orders as
// anyone's does. Deterministic: it reads only the game.
#pragma once
#include <cstdint>

class Defender {
public:
    // Sets the input flags for the next frame.
    void press();

private:
    void point_at(int cell_x, int cell_y);
    bool send_against_threat();
    bool bring_home();
    bool recruit();

    int selected_ = -1;   // the unit selected in the frame before, to be given its order now
    int target_ = -1;     // the enemy it goes against, or -1: it walks to the goal
    int goal_x_ = 0, goal_y_ = 0;
    bool recruit_first_ = false;
};
