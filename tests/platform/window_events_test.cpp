/*
 * Drives handle_window_event with hand-built SDL events and checks the globals it writes: key_down
 * flags, mouse_x and mouse_y, mouse_buttons, window_active, quit_requested and frame_placement.
 * The fixture resets those globals before each test because they persist across tests.
 * set_viewport_projection is defined here, so every size event that reaches the projection lands
 * in projection_calls and can be checked by count, order and size. The plain TEST cases call only
 * the standalone helpers for virtual-key lookup, scale choice, frame placement and pointer
 * mapping, and never touch the event globals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/input_state.h"
#include "platform/sdl/virtual_keys.h"
#include "platform/sdl/window_events.h"
#include "platform/window.h"

// The size events must reach the projection; this records them instead of
// calling OpenGL.
struct ProjectionCall {
    int width, height;
};
// Cleared in SetUp, so each fixture test sees only the calls made during that test.
static std::vector<ProjectionCall> projection_calls;
// Appends in call order, so a test can check both how many calls were made and which sizes were
// passed, for example 640 x 480 then 800 x 0.
void set_viewport_projection(int width, int height) { projection_calls.push_back({width, height}); }

namespace {

// Zero-initialised, so fields not set here such as repeat are 0; state follows the type, with
// SDL_KEYDOWN giving SDL_PRESSED and any other type SDL_RELEASED. mod defaults to no modifier, so
// only the Alt cases set one.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

// data1 and data2 carry the new size for SIZE_CHANGED and the position for MOVED; other kinds
// leave them 0.
SDL_Event window_event(Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// Sets only the absolute position; relative motion and button state stay zero.
SDL_Event motion_event(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event button_event(Uint32 type, Uint8 button) {
    SDL_Event event{};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    return event;
}

class WindowEvents : public ::testing::Test {
protected:
    // Resets input, the quit flag and the projection log, then returns the frame to plain window
    // pixels, so no test depends on the one before it.
    void SetUp() override {
        reset_input_state();
        quit_requested = false;
        projection_calls.clear();
        show_frame_unenlarged();
    }
    // Restores the unenlarged frame after a test that enlarged it, so later tests map the pointer
    // one to one.
    void TearDown() override { show_frame_unenlarged(); }
    // The tests expect each flag to be 0 or 1, so this sum is the number of held keys; a count of
    // 1 after one press shows that no other flag was set.
    int keys_down_count() const {
        int n = 0;
        for (uint8_t k : key_down) n += k;
        return n;
    }
};

struct KeyMapping {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    // Index into key_down; left and right Shift share 0x10 in the table below.
    int virtual_key;
};

// The keys the game reads, with the codes it reads them by.
const KeyMapping game_keys[] = {
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B}, {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10}, {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22}, {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
    {SDLK_UP, SDL_SCANCODE_UP, 0x26},         {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},     {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},   {SDLK_0, SDL_SCANCODE_0, 0x30},
    {SDLK_9, SDL_SCANCODE_9, 0x39},           {SDLK_a, SDL_SCANCODE_A, 0x41},
    {SDLK_e, SDL_SCANCODE_E, 0x45},           {SDLK_h, SDL_SCANCODE_H, 0x48},
    {SDLK_m, SDL_SCANCODE_M, 0x4D},           {SDLK_z, SDL_SCANCODE_Z, 0x5A},
    {SDLK_F1, SDL_SCANCODE_F1, 0x70},         {SDLK_F4, SDL_SCANCODE_F4, 0x73},
    {SDLK_F5, SDL_SCANCODE_F5, 0x74},         {SDLK_F8, SDL_SCANCODE_F8, 0x77},
    {SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
};

// Presses and releases each key in turn; the count check also shows that each Shift key sets only
// the shared flag. SCOPED_TRACE labels any failure with the virtual key.
TEST_F(WindowEvents, EachGameKeySetsAndClearsItsVirtualKeyFlag) {
    for (const KeyMapping& k : game_keys) {
        SCOPED_TRACE(k.virtual_key);
        handle_window_event(key_event(SDL_KEYDOWN, k.sym, k.scancode));
        EXPECT_EQ(key_down[k.virtual_key], 1);
        EXPECT_EQ(keys_down_count(), 1);
        handle_window_event(key_event(SDL_KEYUP, k.sym, k.scancode));
        EXPECT_EQ(keys_down_count(), 0);
    }
}

// A Latin letter keycode decides the flag, so SDLK_a at the Q position sets 'A'. A keycode that is
// not a Latin letter falls back to the scancode's place, so 0x0440 at the H position sets 'H'.
// Letters index key_down by their uppercase character.
TEST_F(WindowEvents, LettersFollowTheLayoutAndFallBackToTheirPlace) {
    // An AZERTY keyboard: the key at the US place of Q types 'a'.
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_Q));
    EXPECT_EQ(key_down['A'], 1);
    EXPECT_EQ(key_down['Q'], 0);
    // A Cyrillic layout: the key at the place of H types a non-Latin letter.
    handle_window_event(key_event(SDL_KEYDOWN, 0x0440, SDL_SCANCODE_H));
    EXPECT_EQ(key_down['H'], 1);
}

// F10, Alt on its own, any key pressed with either Alt held, and an unmapped key such as volume up
// all leave every flag clear.
TEST_F(WindowEvents, SystemKeysAndUnknownKeysChangeNoFlag) {
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10));
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT));
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_h, SDL_SCANCODE_H, KMOD_LALT));
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1, KMOD_RALT));
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP));
    EXPECT_EQ(keys_down_count(), 0);
}

// Alt suppresses only presses, so a key whose release comes with Alt held is not left stuck down.
TEST_F(WindowEvents, AReleaseWithAltHeldStillClearsTheKey) {
    handle_window_event(key_event(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT));
    handle_window_event(key_event(SDL_KEYUP, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LALT));
    EXPECT_EQ(key_down[0x27], 0);
}

// Flags are set, not counted: three presses and a single release leave the flag at 0.
TEST_F(WindowEvents, RepeatedKeyDownsKeepTheFlagUntilTheRelease) {
    for (int i = 0; i < 3; ++i) handle_window_event(key_event(SDL_KEYDOWN, SDLK_UP, SDL_SCANCODE_UP));
    EXPECT_EQ(key_down[0x26], 1);
    handle_window_event(key_event(SDL_KEYUP, SDLK_UP, SDL_SCANCODE_UP));
    EXPECT_EQ(key_down[0x26], 0);
}

// Without enlargement the client area is 640 x 480, so 0 to 639 and 0 to 479 are accepted. A
// position one pixel past any edge keeps the last accepted position, 320,240, rather than being
// clamped.
TEST_F(WindowEvents, PointerIsFollowedOnlyInsideTheClientArea) {
    handle_window_event(motion_event(0, 0));
    EXPECT_EQ(mouse_x, 0);
    EXPECT_EQ(mouse_y, 0);
    handle_window_event(motion_event(639, 479));
    EXPECT_EQ(mouse_x, 639);
    EXPECT_EQ(mouse_y, 479);
    handle_window_event(motion_event(320, 240));
    for (auto outside : {std::pair{-1, 10}, std::pair{10, -1}, std::pair{640, 10}, std::pair{10, 480}}) {
        handle_window_event(motion_event(outside.first, outside.second));
        EXPECT_EQ(mouse_x, 320);
        EXPECT_EQ(mouse_y, 240);
    }
}

// Left, middle and right each set their own index, and the sum shows that only one is set at a
// time; other buttons such as X1 set none.
TEST_F(WindowEvents, ThreeButtonsEachHaveTheirFlag) {
    const struct {
        Uint8 button;
        int index;
    } buttons[] = {{SDL_BUTTON_LEFT, MOUSE_LEFT}, {SDL_BUTTON_MIDDLE, MOUSE_MIDDLE}, {SDL_BUTTON_RIGHT, MOUSE_RIGHT}};
    for (const auto& b : buttons) {
        handle_window_event(button_event(SDL_MOUSEBUTTONDOWN, b.button));
        EXPECT_EQ(mouse_buttons[b.index], 1);
        EXPECT_EQ(mouse_buttons[0] + mouse_buttons[1] + mouse_buttons[2], 1);
        handle_window_event(button_event(SDL_MOUSEBUTTONUP, b.button));
        EXPECT_EQ(mouse_buttons[b.index], 0);
    }
    handle_window_event(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1));
    EXPECT_EQ(mouse_buttons[0] + mouse_buttons[1] + mouse_buttons[2], 0);
}

// Only minimising clears window_active; both RESTORED and FOCUS_GAINED set it again after a
// minimise.
TEST_F(WindowEvents, MinimisingStopsFramesAndRestoringStartsThem) {
    handle_window_event(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(window_active);  // another window in front: frames go on
    handle_window_event(window_event(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_FALSE(window_active);
    handle_window_event(window_event(SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(window_active);
    handle_window_event(window_event(SDL_WINDOWEVENT_MINIMIZED));
    handle_window_event(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(window_active);
}

// Each SIZE_CHANGED passes data1 and data2 on unchanged, even a zero height, while MOVED never
// reaches the projection. ASSERT_EQ stops the test before indexing if the count is wrong.
TEST_F(WindowEvents, SizeChangesReachTheProjection) {
    handle_window_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    handle_window_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 0));
    handle_window_event(window_event(SDL_WINDOWEVENT_MOVED, 50, 60));
    ASSERT_EQ(projection_calls.size(), 2u);
    EXPECT_EQ(projection_calls[0].width, 640);
    EXPECT_EQ(projection_calls[0].height, 480);
    EXPECT_EQ(projection_calls[1].width, 800);
    EXPECT_EQ(projection_calls[1].height, 0);
}

TEST_F(WindowEvents, CloseRequestsEndTheLoop) {
    handle_window_event(window_event(SDL_WINDOWEVENT_CLOSE));
    EXPECT_TRUE(quit_requested);
    // Cleared in between, so the second check proves that SDL_QUIT alone sets the flag.
    quit_requested = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    handle_window_event(quit);
    EXPECT_TRUE(quit_requested);
}

// The state array is indexed by scancode and starts all zero. Each lookup goes from a virtual key
// to its scancodes, and 0x10 is true for either Shift. Codes outside the game's table, including
// -1 and 300, report false.
TEST(VirtualKeyState, LiveKeysAreFoundByTheirScancodes) {
    Uint8 state[SDL_NUM_SCANCODES] = {};
    EXPECT_FALSE(virtual_key_down_in(0x10, state));
    state[SDL_SCANCODE_RSHIFT] = 1;
    EXPECT_TRUE(virtual_key_down_in(0x10, state));   // either Shift
    EXPECT_FALSE(virtual_key_down_in(0x11, state));
    state[SDL_SCANCODE_F8] = 1;
    EXPECT_TRUE(virtual_key_down_in(0x77, state));
    EXPECT_FALSE(virtual_key_down_in(0x76, state));
    state[SDL_SCANCODE_0] = 1;
    EXPECT_TRUE(virtual_key_down_in(0x30, state));
    EXPECT_FALSE(virtual_key_down_in(0x31, state));
    state[SDL_SCANCODE_H] = 1;
    EXPECT_TRUE(virtual_key_down_in('H', state));
    EXPECT_FALSE(virtual_key_down_in('G', state));
    EXPECT_FALSE(virtual_key_down_in(0x79, state));  // F10 is never a game key
    EXPECT_FALSE(virtual_key_down_in(-1, state));
    EXPECT_FALSE(virtual_key_down_in(300, state));
}

// Arguments are the chosen scale, the desktop size, the 640 x 480 frame and a cap of 6. Example:
// chosen 3 on 1920 x 1080 needs a height of 1440, which exceeds 1080, so the result is 2 and
// reduced. Chosen 0 takes the largest fit without marking it reduced, and 600 x 400 fits no scale,
// yet the result stays 1.
TEST(FramePlacement, ChosenScaleShrinksToFitTheDesktop) {
    // The window's scale on a desktop: a window exactly the desktop's size
    // still fits; one pixel less in either direction does not.
    struct ScaleCase {
        int chosen, desktop_w, desktop_h;
        int scale;
        bool reduced;
    };
    const ScaleCase cases[] = {
        {2, 1280, 960, 2, false},  {2, 1279, 960, 1, true},   {2, 1280, 959, 1, true},
        {3, 1920, 1080, 2, true},  {6, 3840, 2880, 6, false}, {6, 3839, 2880, 5, true},
        {0, 1920, 1080, 2, false}, {0, 600, 400, 1, false},   {1, 600, 400, 1, false},
        {4, 600, 400, 1, true},
    };
    for (const ScaleCase& c : cases) {
        const WindowScale got = window_scale_within(c.chosen, c.desktop_w, c.desktop_h, 640, 480, 6);
        EXPECT_EQ(got.scale, c.scale) << "scale " << c.chosen << " on " << c.desktop_w << "x" << c.desktop_h;
        EXPECT_EQ(got.reduced, c.reduced) << "scale " << c.chosen << " on " << c.desktop_w << "x" << c.desktop_h;
    }
}

TEST(FramePlacement, ScaleCentreAndPointerMapping) {
    // This is the minimum of width / 640, height / 480 and the cap, but never below 1. Example:
    // 3840 x 2160 gives min(6, 4, 6) = 4, and with a cap of 3 gives 3. 800 x 400 gives 0 from the
    // height, raised to 1.
    EXPECT_EQ(largest_scale_within(1920, 1080, 640, 480, 6), 2);
    EXPECT_EQ(largest_scale_within(3840, 2160, 640, 480, 6), 4);
    EXPECT_EQ(largest_scale_within(3840, 2160, 640, 480, 3), 3);
    EXPECT_EQ(largest_scale_within(1280, 959, 640, 480, 6), 1);
    EXPECT_EQ(largest_scale_within(1279, 960, 640, 480, 6), 1);
    EXPECT_EQ(largest_scale_within(1280, 960, 640, 480, 6), 2) << "a frame that fits exactly";
    EXPECT_EQ(largest_scale_within(1920, 1440, 640, 480, 6), 3) << "a frame that fits exactly";
    EXPECT_EQ(largest_scale_within(800, 400, 640, 480, 6), 1) << "never below 1";

    struct Case {
        int window_w, window_h, scale;
        int x, y;           // window pixel
        bool over_frame;
        int frame_x, frame_y;
    };
    // The frame of 640 x 480 times the scale is centred in the window, and a window pixel maps to
    // (x - left) / scale, (y - bottom) / scale. Example: 1920 x 1080 at scale 2 puts the frame at
    // (320, 60), so (821, 260) maps to (501 / 2, 200 / 2) = (250, 100). Pixels outside the frame,
    // and the negative window, report false.
    const Case cases[] = {
        {640, 480, 1, 0, 0, true, 0, 0},
        {640, 480, 1, 639, 479, true, 639, 479},
        {640, 480, 1, 640, 10, false, 0, 0},
        {1280, 960, 2, 1, 1, true, 0, 0},
        {1280, 960, 2, 1279, 959, true, 639, 479},
        {1280, 960, 2, 203, 75, true, 101, 37},
        {1920, 1440, 3, 305, 302, true, 101, 100},
        {1920, 1440, 3, 1920, 5, false, 0, 0},
        // 1080p fullscreen: 320 px bars left and right, 60 above and below.
        {1920, 1080, 2, 320, 60, true, 0, 0},
        {1920, 1080, 2, 319, 60, false, 0, 0},
        {1920, 1080, 2, 320, 59, false, 0, 0},
        {1920, 1080, 2, 1599, 1019, true, 639, 479},
        {1920, 1080, 2, 1600, 500, false, 0, 0},
        {1920, 1080, 2, 500, 1020, false, 0, 0},
        {1920, 1080, 2, 821, 260, true, 250, 100},
        {-5, -5, 1, -1, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window_w << "x" << c.window_h << " scale " << c.scale << " at " << c.x
                                          << "," << c.y);
        const FramePlacement placement = place_frame(c.window_w, c.window_h, 640, 480, c.scale);
        // Seeded with a value no case expects, so a mapping that reports true without writing its
        // outputs fails.
        int fx = -7, fy = -7;
        ASSERT_EQ(window_to_frame_pixel(placement, 640, 480, c.x, c.y, &fx, &fy), c.over_frame);
        // On false the outputs are not checked.
        if (!c.over_frame) continue;
        EXPECT_EQ(fx, c.frame_x);
        EXPECT_EQ(fy, c.frame_y);
    }
}

// Fullscreen picks the largest scale that fits and ignores the 1 passed, giving 2; windowed mode
// further down keeps the 3 it is given.
TEST_F(WindowEvents, AnEnlargedFrameGivesTheRulesTheFramePixelUnderThePointer) {
    // Fullscreen on a 1920 x 1080 desktop: scale 2, the frame at (320, 60).
    show_frame_enlarged(1920, 1080, 1, true);
    EXPECT_EQ(frame_placement.scale, 2);
    // The +1 lands inside the 2 x 2 block of frame pixel (250, 100), so it still maps there.
    handle_window_event(motion_event(320 + 2 * 250 + 1, 60 + 2 * 100 + 1));
    EXPECT_EQ(mouse_x, 250);
    EXPECT_EQ(mouse_y, 100);
    // Over the bars the last position over the frame stays.
    handle_window_event(motion_event(10, 500));
    handle_window_event(motion_event(1700, 500));
    EXPECT_EQ(mouse_x, 250);
    EXPECT_EQ(mouse_y, 100);
    // A size change keeps the game drawing at its own size and places the
    // frame anew: at 3840 x 2160 the scale is 4, the frame at (640, 120).
    handle_window_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 3840, 2160));
    // While enlarged, a size change sends the game's 640 x 480 to the projection, not the window
    // size. It then re-places the frame: 3840 x 2160 gives scale 4 at (640, 120).
    ASSERT_EQ(projection_calls.size(), 1u);
    EXPECT_EQ(projection_calls[0].width, 640);
    EXPECT_EQ(projection_calls[0].height, 480);
    EXPECT_EQ(frame_placement.scale, 4);
    // x is 3199, and (3199 - 640) / 4 is 639; the +3 stays within the last 4 x 4 block.
    handle_window_event(motion_event(640 + 4 * 639 + 3, 120 + 4 * 479 + 3));
    EXPECT_EQ(mouse_x, 639);
    EXPECT_EQ(mouse_y, 479);

    // A window enlarged three times keeps its scale when resized.
    show_frame_enlarged(1920, 1440, 3, false);
    // 1920 x 1440 is exactly three frames, so the frame sits at (0, 0), and 305 / 3 and 111 / 3
    // give (101, 37).
    handle_window_event(motion_event(3 * 101 + 2, 3 * 37));
    EXPECT_EQ(mouse_x, 101);
    EXPECT_EQ(mouse_y, 37);

    // Not enlarged: the window's own pixels, and size events go straight on.
    show_frame_unenlarged();
    // Unenlarged again, the window pixel passes through unchanged, and a size event carries the
    // window's own size.
    handle_window_event(motion_event(101, 37));
    EXPECT_EQ(mouse_x, 101);
    handle_window_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    EXPECT_EQ(projection_calls.back().width, 800);
}

}  // namespace
