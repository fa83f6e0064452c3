// The fast drawing (terrain triangles batched by texture, figures placed on
// the processor and drawn in one go) against the literal drawing (one
// begin/end per triangle, one matrix push and quad per picture pixel): the
// same scenes drawn both ways must give the same colour and depth in every
// pixel, the same window coordinates for every corner GL transforms, and the
// same GL state afterwards.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/game_frame.h"
#include "gl/game_fixture.h"
#include "overlay/hud.h"
#include "render/frame.h"
#include "render/frame_steps.h"
#include "render/gl_figures.h"
#include "render/gl_scene.h"
#include "render/pools.h"
#include "render/terrain.h"
#include "sim/frame_rules.h"
#include "world/new_game.h"
#include "world/random.h"

namespace {

constexpr int64_t GAME_SEED = 1234567;

// Everything a drawing leaves behind that can be read back.
struct Snapshot {
    std::vector<uint8_t> rgba;
    std::vector<uint16_t> depth;
    float colour[4], normal[3], texcoord[4], modelview[16];
    GLint modelview_depth, projection_depth, matrix_mode;
    GLboolean texturing, blending, vertex_array, colour_array;
};

Snapshot snapshot() {
    Snapshot s;
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    s.rgba.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4);
    s.depth.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    glReadPixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, s.rgba.data());
    glReadPixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, s.depth.data());
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetFloatv(GL_CURRENT_NORMAL, s.normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, s.texcoord);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview_depth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection_depth);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.blending = glIsEnabled(GL_BLEND);
    s.vertex_array = glIsEnabled(GL_VERTEX_ARRAY);
    s.colour_array = glIsEnabled(GL_COLOR_ARRAY);
    return s;
}

int differing_pixels(const Snapshot& a, const Snapshot& b, std::string* first) {
    int n = 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
        const bool colour = std::memcmp(&a.rgba[i * 4], &b.rgba[i * 4], 4) != 0;
        const bool depth = a.depth[i] != b.depth[i];
        if (!colour && !depth) continue;
        if (n++ == 0)
            *first = "first at (" + std::to_string(i % SCREEN_WIDTH) + ", " + std::to_string(i / SCREEN_WIDTH) +
                     (colour ? ") colour" : ") depth");
    }
    return n;
}

void expect_same(const Snapshot& literal, const Snapshot& fast) {
    std::string first;
    EXPECT_EQ(differing_pixels(literal, fast, &first), 0) << first;
    EXPECT_EQ(std::memcmp(literal.colour, fast.colour, sizeof literal.colour), 0) << "current colour";
    EXPECT_EQ(std::memcmp(literal.normal, fast.normal, sizeof literal.normal), 0) << "current normal";
    EXPECT_EQ(std::memcmp(literal.texcoord, fast.texcoord, sizeof literal.texcoord), 0) << "current texcoord";
    EXPECT_EQ(std::memcmp(literal.modelview, fast.modelview, sizeof literal.modelview), 0) << "model-view";
    EXPECT_EQ(literal.modelview_depth, fast.modelview_depth);
    EXPECT_EQ(literal.projection_depth, fast.projection_depth);
    EXPECT_EQ(literal.matrix_mode, fast.matrix_mode);
    EXPECT_EQ(literal.texturing, fast.texturing);
    EXPECT_EQ(literal.blending, fast.blending);
    EXPECT_EQ(literal.vertex_array, fast.vertex_array);
    EXPECT_EQ(literal.colour_array, fast.colour_array);
}

// Runs `draw` in feedback mode: every point GL transforms comes back as
// window x, y, z, clip w, colour and texture coordinates, all as floats.
template <typename Draw>
std::vector<float> feedback(Draw draw) {
    static std::vector<float> buffer(1u << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer too small";
    return std::vector<float>(buffer.begin(), buffer.begin() + std::max(n, 0));
}

void expect_same_feedback(const std::vector<float>& literal, const std::vector<float>& fast) {
    ASSERT_EQ(literal.size(), fast.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (std::memcmp(&literal[i], &fast[i], sizeof(float)) == 0) continue;
        if (differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << "first at float " << first << " of " << literal.size();
}

// Pictures with many colours, ragged black holes and odd sizes: the floors
// and title as in a game, every figure slot filled.
class DrawingExactnessTest : public GameGlTest {
protected:
    void write_pictures() override {
        std::mt19937 dice(99);
        auto noise = [&dice](int black_percent) {
            return [&dice, black_percent](int, int) {
                if (static_cast<int>(dice() % 100) < black_percent) return Pixel{0, 0, 0};
                return Pixel{static_cast<uint8_t>(dice()), static_cast<uint8_t>(dice()), static_cast<uint8_t>(dice())};
            };
        };
        data.picture("bmp_floor/brickold2.bmp", 64, 64, noise(0));
        data.picture("bmp_floor/grass1.bmp", 64, 64, noise(0));
        data.picture("bmp_scr/intro1.bmp", 64, 64, noise(50));
        data.picture("bmp_unit/unit_blood.bmp", 32, 32, noise(40));
        data.picture("bmp_unit/unit_mage.bmp", 15, 15, noise(30));  // odd: n / 2 truncates
        for (int type = UNIT_FIRST_MONSTER; type <= UNIT_LAST_MONSTER; ++type) {
            const int side = type % 3 == 0 ? 32 : type % 3 == 1 ? 24 : 33;
            data.picture(std::string(find_unit_type(type)->figure_file), side, side, noise(20 + type % 5 * 10));
        }
        data.picture("bmp_land/mine.bmp", 32, 32, noise(50));
    }

    void SetUp() override {
        GameGlTest::SetUp();
        if (HasFatalFailure()) return;
        scripted_platform.calendar_time = GAME_SEED;
        new_game();
        mouse_x = 300;
        mouse_y = 200;
    }

    void TearDown() override {
        use_literal_drawing(false);
        unit_scale = 1.5999999f;
        GameGlTest::TearDown();
    }

    // The drawing of one frame, without the rules, which would move the game
    // on between the two drawings.
    static void draw_scene(bool literal) {
        use_literal_drawing(literal);
        draw_still_frame();
        use_literal_drawing(false);
    }

    void expect_scene_drawn_alike() {
        draw_scene(true);
        const Snapshot literal = snapshot();
        draw_scene(false);
        const Snapshot fast = snapshot();
        expect_same(literal, fast);
    }

    static int living_units_in_view() {
        int n = 0;
        for (int k = 0; k < visible_unit_count; ++k) n += units[visible_units[k]].active == 1;
        return n;
    }
};

struct Situation {
    const char* name;
    int frames_of_play;  // rule frames run first
    float spin, tilt, turn, zoom, scale;
    int centre_x, centre_y;  // -1: the game's own view centre
    int corpses;             // units in view laid dead
};

constexpr float F2 = 0.96f, F3 = 1.5999999f, F4 = 3.1999998f;

// -1 for tilt and zoom: the new game's camera.
const Situation situations[] = {
    {"start view", 0, 0.0f, -1, 0.0f, -1, F3, -1, -1, 0},
    {"spun", 0, 37.5f, -1, 0.0f, -1, F3, -1, -1, 0},
    {"spun far round, tilted, turned, zoomed in", 0, 200.0f, -70.0f, 20.0f, -14.0f, F3, -1, -1, 0},
    {"small figures (F2)", 0, 12.0f, -1, 0.0f, -1, F2, -1, -1, 0},
    {"large figures (F4) close up", 0, 300.0f, -30.0f, -10.0f, -10.0f, F4, -1, -1, 0},
    {"corpses", 0, 75.0f, -55.0f, 0.0f, -20.0f, F3, -1, -1, 6},
    {"at the map's corner, figures over the window's edge", 0, 10.0f, -40.0f, 5.0f, -7.0f, F4, 3, 60, 2},
    {"after 400 frames of play", 400, 0.0f, -1, 0.0f, -1, F3, -1, -1, 0},
    {"after 700 frames, large and spun", 700, 140.0f, -50.0f, 0.0f, -18.0f, F4, -1, -1, 3},
};

// Every figure picture the game loaded is drawn from the table, so the
// comparisons below do compare the fast drawing.
TEST_F(DrawingExactnessTest, EveryFigurePictureIsListedAtStartUp) {
    EXPECT_TRUE(figure_listed(CORPSE_IMAGE_SLOT));
    for (int k = 0; k < unit_type_count; ++k) EXPECT_TRUE(figure_listed(unit_types[k].code)) << unit_types[k].code;
    EXPECT_FALSE(figure_listed(TITLE_IMAGE_SLOT));  // not a figure
    EXPECT_FALSE(figure_listed(-1));
    EXPECT_FALSE(figure_listed(image_capacity));
}

TEST_F(DrawingExactnessTest, ScenesDrawnFastAreExactlyTheLiteralScenes) {
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.name);
        for (int f = 0; f < s.frames_of_play; ++f) play_frame();
        view_spin = s.spin;
        if (s.tilt != -1) view_tilt = s.tilt;
        view_turn = s.turn;
        if (s.zoom != -1) view_zoom = s.zoom;
        unit_scale = s.scale;
        if (s.centre_x >= 0) {
            map_sx = s.centre_x;
            map_sy = s.centre_y;
            // Bring a few units to the corner so that some stand in view.
            for (int u = 2; u < 8; ++u) {
                units[u].map_x = static_cast<uint16_t>(1 + u % 4);
                units[u].map_y = static_cast<uint16_t>(58 + u % 5);
            }
        }
        collect_visible_units();
        for (int k = 0, laid = 0; k < visible_unit_count && laid < s.corpses; ++k) {
            Unit& u = units[visible_units[k]];
            if (u.active == 1 && u.dead == 0) {
                u.dead = 1;
                ++laid;
            }
        }
        ASSERT_GE(living_units_in_view(), 3) << "the situation shows too few units to test";
        expect_scene_drawn_alike();
        if (HasFailure()) return;
        // Back to the new game's camera for the next situation.
        new_game();
    }
}

// The figures of a frame go to GL in one batch; a figure whose picture
// changed after listing is drawn the literal way in its place in the order,
// after the batched figures before it and before those after it. GL's
// feedback gives every primitive in the order drawn.
TEST_F(DrawingExactnessTest, AFigureDrawnTheLiteralWayKeepsItsPlaceAmongTheBatchedOnes) {
    collect_visible_units();
    int middle = -1;
    for (int k = visible_unit_count / 2; k < visible_unit_count && middle < 0; ++k)
        if (units[visible_units[k]].active == 1 && units[visible_units[k]].dead == 0) middle = visible_units[k];
    ASSERT_GE(middle, 0) << "no living unit in the second half of the view";
    Image& img = images[units[middle].unit_type];
    img.pixels[0] ^= 0x55;
    ASSERT_FALSE(figure_listed(units[middle].unit_type));
    ASSERT_GE(living_units_in_view(), 3) << "the view shows too few units to test";
    expect_scene_drawn_alike();
    expect_same_feedback(feedback([] { draw_scene(true); }), feedback([] { draw_scene(false); }));
}

// Whole frames, rules and all, from the same seeded start: the fast game and
// the literal game show the same pixels frame after frame and play the same.
TEST_F(DrawingExactnessTest, WholeFramesMatchFrameByFrame) {
    constexpr int FRAMES = 4;
    auto play = [](bool literal) {
        scripted_platform.calendar_time = GAME_SEED;
        new_game();
        view_spin = 25.0f;
        unit_scale = F3;
        use_literal_drawing(literal);
        std::vector<Snapshot> frames;
        for (int f = 0; f < FRAMES; ++f) {
            EXPECT_TRUE(run_frame());
            frames.push_back(snapshot());
        }
        use_literal_drawing(false);
        return frames;
    };
    const std::vector<Snapshot> literal = play(true);
    const uint32_t literal_random = random_state();
    const std::vector<Snapshot> fast = play(false);
    EXPECT_EQ(random_state(), literal_random);
    for (int f = 0; f < FRAMES; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        expect_same(literal[f], fast[f]);
    }
}

// One figure at a time over a plain background, each picture shape (odd
// and even sizes, a picture less tall than wide, all black, a black or a
// coloured last pixel), standing and flat, at each size.
TEST_F(DrawingExactnessTest, EachFigureStandingAndFlatAtEachSize) {
    const int slot_black_last = UNIT_FIRST_MONSTER, slot_all_black = UNIT_FIRST_MONSTER + 1,
              slot_short = UNIT_FIRST_MONSTER + 2;
    // Reshape three pictures in place and list the figures again, as at load.
    Image& black_last = images[slot_black_last];
    black_last.pixels[(black_last.width * black_last.width - 1) * 3 + 0] = 0;
    black_last.pixels[(black_last.width * black_last.width - 1) * 3 + 1] = 0;
    black_last.pixels[(black_last.width * black_last.width - 1) * 3 + 2] = 0;
    Image& all_black = images[slot_all_black];
    std::memset(all_black.pixels, 0, static_cast<size_t>(all_black.width) * all_black.height * 3);
    images[slot_short].height = images[slot_short].width / 2;
    build_figure_table();
    for (int slot : {slot_black_last, slot_all_black, slot_short}) EXPECT_TRUE(figure_listed(slot)) << slot;

    const int slots[] = {CORPSE_IMAGE_SLOT, UNIT_LEADER, slot_black_last, slot_all_black, slot_short,
                         UNIT_FIRST_MONSTER + 3, UNIT_FIRST_MONSTER + 4, UNIT_MINE};
    // Four cameras in turn: near enough for the large figures to reach
    // past the near plane and the window's edge, further off, from low, and
    // so near that a flat figure lies wholly a hair inside the near plane.
    struct Camera {
        float x, y, z, tilt, turn;
    };
    const Camera cameras[] = {{0.3f, -0.2f, -4.0f, -60.0f, 0.0f}, {-0.7f, 0.4f, -9.0f, -20.0f, 15.0f},
                              {0.0f, 0.5f, -2.5f, -85.0f, -30.0f}, {0.0f, 0.0f, -0.1003f, 0.0f, 0.0f}};
    constexpr int CAMERAS = sizeof cameras / sizeof cameras[0];
    int turn = 0;
    for (int slot : slots) {
        for (float size : {F2, F3, F4}) {
            for (int flat = 0; flat < 2; ++flat) {
                const Camera& c = cameras[turn % CAMERAS];
                SCOPED_TRACE("slot " + std::to_string(slot) + " size " + std::to_string(size) +
                             (flat ? " flat" : " standing") + " camera " + std::to_string(turn % CAMERAS));
                ++turn;
                auto draw = [&](bool literal) {
                    use_literal_drawing(literal);
                    glLoadIdentity();
                    glTranslatef(c.x, c.y, c.z);
                    glRotatef(c.tilt, 1.0f, 0.0f, 0.0f);
                    glRotatef(c.turn, 0.0f, 1.0f, 0.0f);
                    glRotatef(size * 40.0f, 0.0f, 0.0f, 1.0f);
                    glColor3ub(1, 2, 3);
                    glNormal3f(0.5f, 0.5f, 0.0f);
                    view_spin = 33.0f * size;
                    if (flat)
                        draw_flat_figure(slot, size);
                    else
                        draw_unit_figure(slot, size);
                    use_literal_drawing(false);
                };
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                draw(true);
                const Snapshot literal = snapshot();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                draw(false);
                const Snapshot fast = snapshot();
                expect_same(literal, fast);
                expect_same_feedback(feedback([&] { draw(true); }), feedback([&] { draw(false); }));
                if (slot == slot_black_last) {
                    EXPECT_EQ(fast.colour[0] + fast.colour[1] + fast.colour[2], 0.0f);
                }
            }
        }
    }
    view_spin = 0.0f;
}

// A picture replaced, or changed in place, after the figures were listed is
// drawn as it is now, not as it was listed.
TEST_F(DrawingExactnessTest, PictureChangedAfterListingIsDrawnAsItIsNow) {
    for (int in_place = 0; in_place < 2; ++in_place) {
        SCOPED_TRACE(in_place ? "changed in place" : "replaced");
        const int slot = in_place ? CORPSE_IMAGE_SLOT : UNIT_MINE;
        Image& img = images[slot];
        if (!in_place) {
            std::free(img.pixels);
            img.width = img.height = 8;
            img.pixels = static_cast<uint8_t*>(std::malloc(8 * 8 * 3));
        }
        for (int i = 0; i < img.width * img.width; ++i) {
            img.pixels[i * 3] = 250;
            img.pixels[i * 3 + 1] = static_cast<uint8_t>(i);
            img.pixels[i * 3 + 2] = 7;
        }
        auto draw = [&](bool literal) {
            use_literal_drawing(literal);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glLoadIdentity();
            glTranslatef(0.0f, 0.0f, -3.0f);
            draw_flat_figure(slot, F3);
            use_literal_drawing(false);
            return snapshot();
        };
        EXPECT_FALSE(figure_listed(slot));
        const Snapshot literal = draw(true);
        const Snapshot fast = draw(false);
        expect_same(literal, fast);
        int new_colour = 0;
        for (size_t i = 0; i < fast.rgba.size(); i += 4) new_colour += fast.rgba[i] == 250 && fast.rgba[i + 2] == 7;
        EXPECT_GT(new_colour, 1000);
    }
}

}  // namespace
