// The window's projection as set at start-up and on every size change, read
// back from GL and compared with gluPerspective's matrix worked out here
// from its formula: a 45-degree field of view, aspect width / height, near
// 0.1 and far 100.
#include <cmath>

#include "offscreen_gl.h"
#include "render/projection.h"

namespace {

struct Matrix {
    double m[16];  // column by column, as GL stores it
};

// gluPerspective's matrix: f = cot(fovy / 2) on the diagonal, divided by the
// aspect for x, and the depth mapping of the near and far planes.
Matrix perspective(double fovy_degrees, double aspect, double near, double far) {
    const double f = 1.0 / std::tan(fovy_degrees / 2.0 * M_PI / 180.0);
    Matrix p{};
    p.m[0] = f / aspect;
    p.m[5] = f;
    p.m[10] = (far + near) / (near - far);
    p.m[11] = -1.0;
    p.m[14] = 2.0 * far * near / (near - far);
    return p;
}

Matrix read_matrix(GLenum which) {
    Matrix r{};
    glGetDoublev(which, r.m);
    return r;
}

// GL keeps its matrices in single precision: a few float steps apart.
void expect_matrix(const Matrix& actual, const Matrix& expected) {
    for (int k = 0; k < 16; ++k) {
        const double tolerance = 4e-7 * std::max(1.0, std::fabs(expected.m[k]));
        EXPECT_NEAR(actual.m[k], expected.m[k], tolerance) << "element " << k << " (column " << k / 4 << ", row "
                                                           << k % 4 << ")";
    }
}

void expect_identity_model_view_current() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    Matrix identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0;
    expect_matrix(read_matrix(GL_MODELVIEW_MATRIX), identity);
}

// Leftovers a size change must clear: a turned model-view matrix, a stray
// projection, another viewport.
void disturb() {
    glViewport(3, 5, 17, 19);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -2, 2, -3, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    glTranslatef(1.0f, 2.0f, 3.0f);
}

constexpr double FIELD_OF_VIEW = 45.0;
constexpr double NEAR = 0.1f;  // the float 0.1, widened
constexpr double FAR = 100.0;

class ProjectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << "no offscreen OpenGL context"; }
    OffscreenGl gl;
};

}  // namespace

TEST_F(ProjectionTest, SizeChangeSetsViewportAndPerspectiveOfTheNewAspect) {
    struct Size {
        int width, height;
        int viewport_height;  // a height of 0 counts as 1
    };
    const Size sizes[] = {{640, 480, 480}, {800, 600, 600}, {1024, 400, 400}, {300, 900, 900},
                          {1, 1, 1},       {500, 0, 1},     {1920, 1080, 1080}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << "window " << s.width << " x " << s.height);
        disturb();
        set_viewport_projection(s.width, s.height);
        GLint viewport[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], s.width);
        EXPECT_EQ(viewport[3], s.viewport_height);
        const double aspect = static_cast<float>(s.width) / static_cast<float>(s.viewport_height);
        expect_matrix(read_matrix(GL_PROJECTION_MATRIX), perspective(FIELD_OF_VIEW, aspect, NEAR, FAR));
        expect_identity_model_view_current();
    }
}

// The top edge of the view is 22.5 degrees above the line of sight, and the
// side edges follow the aspect: a point on each edge lands on the window's
// border, whatever the size.
TEST_F(ProjectionTest, EdgesOfTheViewLandOnTheWindowsBorder) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 480}, std::pair{400, 800}}) {
        SCOPED_TRACE(testing::Message() << "window " << width << " x " << height);
        set_viewport_projection(width, height);
        const Matrix model_view = read_matrix(GL_MODELVIEW_MATRIX);
        const Matrix projection = read_matrix(GL_PROJECTION_MATRIX);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        const double depth = 10.0;
        const double up = depth * std::tan(22.5 * M_PI / 180.0);
        const double side = up * width / height;
        GLdouble x = 0, y = 0, z = 0;
        ASSERT_TRUE(gluProject(side, up, -depth, model_view.m, projection.m, viewport, &x, &y, &z));
        EXPECT_NEAR(x, width, 1e-3);
        EXPECT_NEAR(y, height, 1e-3);
        ASSERT_TRUE(gluProject(-side, -up, -depth, model_view.m, projection.m, viewport, &x, &y, &z));
        EXPECT_NEAR(x, 0.0, 1e-3);
        EXPECT_NEAR(y, 0.0, 1e-3);
    }
}

TEST_F(ProjectionTest, StartProjectionHasTheAspectOfTheGameWindowAndKeepsTheViewport) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1000, 100}, std::pair{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "arguments " << width << " x " << height);
        disturb();
        set_start_projection(width, height);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 3);
        EXPECT_EQ(viewport[1], 5);
        EXPECT_EQ(viewport[2], 17);
        EXPECT_EQ(viewport[3], 19);
        expect_matrix(read_matrix(GL_PROJECTION_MATRIX),
                      perspective(FIELD_OF_VIEW, static_cast<double>(4.0f / 3.0f), NEAR, FAR));
        expect_identity_model_view_current();
    }
}
