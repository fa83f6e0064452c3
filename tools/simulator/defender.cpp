#include "defender.h"

#include <cstdlib>

#include "platform/input_state.h"
#include "platform/local_input.h"
#include "world/world.h"

namespace {

// An enemy this close to the leader (cells, Manhattan) is a threat.
constexpr int THREAT_REACH = 14;
// Units farther than this from the leader are brought home.
constexpr int HOME_REACH = 6;
// Monsters this close to the leader are recruited first.
constexpr int RECRUIT_REACH = 24;
constexpr float RECRUIT_GOLD = 10.0f;
// Units sent against one enemy: blows are traded one for one, so several
// together kill it sooner and share its blows.
constexpr int GANG = 3;

int distance(int ax, int ay, int bx, int by) { return std::abs(ax - bx) + std::abs(ay - by); }

bool is_mine(int slot) { return units[slot].active == 1 && units[slot].dead == 0 && units[slot].empire == EMPIRE_PLAYER; }

bool is_fighter(int slot) { return is_mine(slot) && units[slot].unit_type != UNIT_MINE; }

bool is_enemy(int slot) {
    const Unit& u = units[slot];
    return u.active == 1 && u.dead == 0 && u.empire == EMPIRE_COMPUTER && u.unit_type != UNIT_MINE;
}

// The pixel whose cursor cell is the view centre, found once.
int centre_pixel(int (*offset)(int), int size) {
    for (int p = 0; p < size; ++p)
        if (offset(p) == 0) return p;
    return size / 2;
}
int offset_x(int p) { return cursor_offset_x(p); }
int offset_y(int p) { return cursor_offset_y(p); }

}  // namespace

void Defender::point_at(int cell_x, int cell_y) {
    static const int x = centre_pixel(offset_x, screen_width);
    static const int y = centre_pixel(offset_y, screen_height);
    map_sx = cell_x;
    map_sy = cell_y;
    mouse_x = x;
    mouse_y = y;
}

// The nearest own unit not already fighting goes against the enemy nearest
// the leader, until GANG units fight it (the leader itself never goes).
bool Defender::send_against_threat() {
    const Unit& leader = units[EMPIRE_PLAYER];
    int fighting[UNIT_COUNT] = {};
    for (int j = 0; j < unit_count; ++j) {
        const int t = units[j].target_unit;
        if (is_fighter(j) && units[j].order == ORDER_ATTACK && t >= 0 && t < UNIT_COUNT) ++fighting[t];
    }
    int threat = -1;
    int threat_distance = THREAT_REACH + 1;
    for (int i = 0; i < unit_count; ++i) {
        if (!is_enemy(i) || fighting[i] >= GANG) continue;
        const int d = distance(units[i].map_x, units[i].map_y, leader.map_x, leader.map_y);
        if (d < threat_distance) {
            threat = i;
            threat_distance = d;
        }
    }
    if (threat < 0) return false;
    int best = -1;
    int best_distance = 1 << 30;
    for (int i = 0; i < unit_count; ++i) {
        // Only idle units: one already walking or fighting keeps its order.
        if (!is_fighter(i) || units[i].order != ORDER_NONE || i == EMPIRE_PLAYER) continue;
        const int d = distance(units[i].map_x, units[i].map_y, units[threat].map_x, units[threat].map_y);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    if (best < 0) return false;
    selected_ = best;
    target_ = threat;
    point_at(units[best].map_x, units[best].map_y);
    mouse_buttons[MOUSE_LEFT] = 1;
    return true;
}

// An idle unit far from home walks back next to the leader.
bool Defender::bring_home() {
    const Unit& leader = units[EMPIRE_PLAYER];
    for (int i = 0; i < unit_count; ++i) {
        if (!is_fighter(i) || i == EMPIRE_PLAYER || units[i].order != ORDER_NONE) continue;
        if (distance(units[i].map_x, units[i].map_y, leader.map_x, leader.map_y) <= HOME_REACH) continue;
        selected_ = i;
        target_ = -1;
        // A ring of cells around the leader, by slot, so they do not crowd one cell.
        goal_x_ = leader.map_x + (i % 7) - 3;
        goal_y_ = leader.map_y + (i / 7) % 4 + 1;
        point_at(units[i].map_x, units[i].map_y);
        mouse_buttons[MOUSE_LEFT] = 1;
        return true;
    }
    return false;
}

// One attempt on the neutral monster near home that is worth most for its
// odds (health times attack, over the odds).
bool Defender::recruit() {
    const Unit& leader = units[EMPIRE_PLAYER];
    if (!(leader.gold >= RECRUIT_GOLD)) return false;
    int best = -1;
    float best_worth = -1.0f;
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        if (u.active != 1 || u.dead != 0 || u.empire != EMPIRE_NEUTRAL || u.unit_type == UNIT_MINE) continue;
        const UnitType* type = find_unit_type(u.unit_type);
        if (type == nullptr || type->recruit_odds <= 0) continue;
        const int d = distance(u.map_x, u.map_y, leader.map_x, leader.map_y);
        float worth = u.max_hp * float(u.attack) / float(type->recruit_odds);
        if (d > RECRUIT_REACH) worth /= 1000.0f;  // far from home: only when none is near
        if (worth > best_worth) {
            best = i;
            best_worth = worth;
        }
    }
    if (best < 0) return false;
    point_at(units[best].map_x, units[best].map_y);
    mouse_buttons[MOUSE_LEFT] = 1;
    return true;
}

void Defender::press() {
    mouse_buttons[MOUSE_LEFT] = 0;
    mouse_buttons[MOUSE_RIGHT] = 0;
    // The unit selected in the frame before gets its order: a right click
    // on the enemy (an attack) or on the cell at home (a walk).
    if (selected_ >= 0) {
        const int unit = selected_;
        selected_ = -1;
        if (is_fighter(unit) && selected_unit == unit) {
            if (target_ >= 0) point_at(units[target_].map_x, units[target_].map_y);
            else point_at(goal_x_, goal_y_);
            mouse_buttons[MOUSE_RIGHT] = 1;
            return;
        }
    }
    // Recruiting and defending take turns, so that neither starves the other.
    recruit_first_ = !recruit_first_;
    if (recruit_first_ && recruit()) return;
    if (send_against_threat()) return;
    if (recruit()) return;
    bring_home();
}
