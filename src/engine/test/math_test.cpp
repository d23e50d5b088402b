/*
 * Checks the math types against values worked out by hand, without creating an engine. Angles are
 * in degrees, and the axes are right +X, up +Y and forward +Z. Vectors are mostly compared with
 * expectNear and rotations with their own ==, while edge cases such as zero lengths, parallel
 * directions and out-of-range numbers have fixed expected results that callers can rely on.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core_test_support.h"
#include "engine/math/Math.h"

namespace {

using engine::Bounds;
using engine::Color;
using engine::Color32;
using engine::Mathf;
using engine::Matrix4x4;
using engine::Plane;
using engine::Quaternion;
using engine::Ray;
using engine::Vector3;

using coretest::expectNear;

// Guards: the rotation order and handedness of Euler angles and look rotations.
TEST(Math, RotationsFollowTheEngineConventions) {
  // Turning forward to +X is 90 degrees about Y, so y and w are the sine and cosine of the half
  // angle, 45 degrees.
  Quaternion toX = Quaternion::LookRotation(Vector3::right());
  EXPECT_NEAR(toX.x, 0.0f, 1e-5f);
  EXPECT_NEAR(toX.y, 0.70710678f, 1e-5f);
  EXPECT_NEAR(toX.z, 0.0f, 1e-5f);
  EXPECT_NEAR(toX.w, 0.70710678f, 1e-5f);

  // X tilts forward down by 30 degrees, giving y = -sin 30 = -0.5 and a horizontal length of cos
  // 30 = 0.866; Y then splits that evenly, 0.866 * 0.7071 = 0.61237.
  expectNear(Quaternion::Euler(30, 45, 0) * Vector3::forward(), {0.61237f, -0.5f, 0.61237f});
  expectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), {0, -1, 0});
  expectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), {1, 0, 0});
  expectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), {0, 1, 0});
  // Z is applied first, then X, then Y.
  Quaternion composed = Quaternion::AngleAxis(20, Vector3::up()) * Quaternion::AngleAxis(10, Vector3::right()) *
                        Quaternion::AngleAxis(30, Vector3::forward());
  EXPECT_TRUE(Quaternion::Euler(10, 20, 30) == composed);
  expectNear(Quaternion::Inverse(Quaternion::Euler(10, 20, 30)) * (Quaternion::Euler(10, 20, 30) * Vector3{1, 2, 3}),
             {1, 2, 3});
  // LookRotation keeps forward exact and up on the side of the hint.
  Quaternion look = Quaternion::LookRotation({1, -1, 2}, Vector3::up());
  expectNear(look * Vector3::forward(), Vector3{1, -1, 2}.normalized());
  // Up is only tested for its side, because the forward direction here is not perpendicular to the
  // hint and up has to tilt away from it.
  EXPECT_GT((look * Vector3::up()).y, 0.0f);
  // A zero direction gives identity. Straight up is parallel to the world's up axis, which leaves
  // roll open, so only the forward direction is checked there.
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero()) == Quaternion::identity());
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::up()) * Vector3::forward() == Vector3::up());
}

// Guards: Euler angles read back from a rotation, including the straight-down camera.
TEST(Math, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{30, 45, 0}, {0, 0, 0}, {10, 200, 350}, {90, 0, 0}, {270, 30, 0}, {45, 90, 180}, {5, 5, 5}};
  for (Vector3 e : cases) {
    Quaternion q = Quaternion::Euler(e);
    Vector3 back = q.eulerAngles();
    // Rotations are compared instead of angles because at X = 90 or 270 yaw and roll turn about
    // the same axis, and different triples describe one orientation.
    EXPECT_TRUE(Quaternion::Euler(back) == q) << e.x << "," << e.y << "," << e.z;
    EXPECT_GE(back.x, 0.0f);
    EXPECT_LT(back.y, 360.0f);
  }
  expectNear(Quaternion::Euler(30, 45, 0).eulerAngles(), {30, 45, 0}, 1e-3f);
  // Angles are read back in the 0 to 360 range, so -10 returns as 350.
  expectNear(Quaternion::Euler(-10, 0, 0).eulerAngles(), {350, 0, 0}, 1e-3f);
}

// Guards: slerp takes the short way and hits its ends; angles between rotations are in degrees.
TEST(Math, QuaternionInterpolation) {
  Quaternion a = Quaternion::Euler(0, 10, 0), b = Quaternion::Euler(0, 100, 0);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 0) == a);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 1) == b);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 0.5f) == Quaternion::Euler(0, 55, 0));
  // The factor is clamped, so 2 gives the end rotation instead of swinging past it.
  EXPECT_TRUE(Quaternion::Slerp(a, b, 2) == b);
  EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
  // -q is the same orientation; slerp must not swing the long way round.
  Quaternion nb{-b.x, -b.y, -b.z, -b.w};
  // The midpoint of the 90 degree arc is 45 degrees from a; interpolating towards nb without
  // flipping its sign would give 135.
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, nb, 0.5f)), 45.0f, 1e-2f);
  EXPECT_TRUE(Quaternion::RotateTowards(a, b, 30) == Quaternion::Euler(0, 40, 0));
  expectNear(Quaternion::FromToRotation(Vector3::up(), Vector3::right()) * Vector3::up(), Vector3::right());
  // Opposite vectors have a zero cross product and no unique turning axis, so only where the
  // vector lands is checked.
  expectNear(Quaternion::FromToRotation(Vector3::up(), Vector3::down()) * Vector3::up(), Vector3::down());
}

// Guards: vector equality tolerance and the common vector helpers.
TEST(Math, VectorOperations) {
  // Equality allows a small difference: about 1e-6 still counts as equal, 1e-4 does not. The
  // EXPECT_EQ checks on vectors below use the same operator.
  EXPECT_TRUE((Vector3{1, 2, 3} == Vector3{1, 2, 3.000001f}));
  EXPECT_FALSE((Vector3{1, 2, 3} == Vector3{1, 2, 3.0001f}));
  EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::forward()), 90.0f, 1e-4f);
  // The sign follows the Euler convention: turning from forward to right about up is positive.
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90.0f, 1e-4f);
  // A zero vector has no direction and normalizes to zero, not to NaN.
  EXPECT_EQ((Vector3{0, 0, 0}).normalized(), Vector3::zero());
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), (Vector3{3, 0, 0}));
  // The remaining distance, 1, is shorter than the step of 3, so the result stops on the target.
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), (Vector3{1, 0, 0}));
  EXPECT_EQ(Vector3::ProjectOnPlane({1, 2, 3}, Vector3::up()), (Vector3{1, 0, 3}));
  EXPECT_EQ(Vector3::ClampMagnitude({3, 4, 0}, 1), (Vector3{0.6f, 0.8f, 0}));
  EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 0.5f), (Vector3{1, 2, 3}));
  // The midpoint keeps unit length; a linear blend would give {0.5, 0, 0.5}.
  expectNear(Vector3::Slerp({1, 0, 0}, {0, 0, 1}, 0.5f), {0.70710678f, 0, 0.70710678f});
  Vector3 vel;
  Vector3 p;
  // vel carries the speed from one call to the next and must persist across the loop. 200 steps of
  // 1/30 s are about 6.7 s, some 22 smoothing times, enough to settle.
  for (int i = 0; i < 200; ++i) p = Vector3::SmoothDamp(p, {10, 0, 0}, vel, 0.3f, Mathf::Infinity, 1.0f / 30);
  expectNear(p, {10, 0, 0}, 1e-3f);
}

// Guards: scalar helpers at their edges.
TEST(Math, MathfHelpers) {
  struct Case {
    float actual, expected;
  };
  float vel = 0;
  float damped = 0;
  for (int i = 0; i < 300; ++i) damped = Mathf::SmoothDamp(damped, 5, vel, 0.2f, Mathf::Infinity, 1.0f / 30);
  // Several rows fix a choice: InverseLerp with equal ends gives 0 instead of dividing by zero,
  // LerpAngle goes 20 degrees forward from 350 and returns 360 without wrapping, Repeat keeps
  // negative input positive, Sign(0) is 1, and halves round to the even neighbour, so 2.5 gives 2
  // and 3.5 gives 4.
  const Case cases[] = {
      {Mathf::Clamp(5.0f, 0.0f, 3.0f), 3},
      {Mathf::Clamp(-1.0f, 0.0f, 3.0f), 0},
      {Mathf::Clamp01(1.5f), 1},
      {Mathf::Lerp(0, 10, 2), 10},
      {Mathf::LerpUnclamped(0, 10, 2), 20},
      {Mathf::InverseLerp(2, 4, 3), 0.5f},
      {Mathf::InverseLerp(2, 2, 3), 0},
      {Mathf::MoveTowards(0, 10, 4), 4},
      {Mathf::MoveTowards(9, 10, 4), 10},
      {Mathf::DeltaAngle(350, 10), 20},
      {Mathf::LerpAngle(350, 10, 0.5f), 360},
      {Mathf::Repeat(-1, 3), 2},
      {Mathf::PingPong(4, 3), 2},
      {Mathf::Sign(0), 1},
      {Mathf::Round(2.5f), 2},
      {static_cast<float>(Mathf::RoundToInt(3.5f)), 4},
      {static_cast<float>(Mathf::NextPowerOfTwo(33)), 64},
      {damped, 5},
      {Mathf::SmoothStep(0, 1, 0.5f), 0.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-4f);
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  // A value beyond the int range saturates at the largest int; a plain cast would be undefined.
  EXPECT_EQ(Mathf::FloorToInt(1e30f), 2147483647);
}

// Guards: matrices compose as TRS, invert, and project along +Z.
TEST(Math, MatrixTransforms) {
  Matrix4x4 trs = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
  // Scale comes first, then rotation, then translation: {0,0,1} becomes {0,0,2}, then {2,0,0},
  // then {3,2,3}. MultiplyVector leaves out the translation.
  expectNear(trs.MultiplyPoint({0, 0, 1}), {3, 2, 3});
  expectNear(trs.MultiplyVector({0, 0, 1}), {2, 0, 0});
  expectNear(trs.inverse().MultiplyPoint(trs.MultiplyPoint({4, 5, 6})), {4, 5, 6});
  expectNear(trs.lossyScale(), {2, 2, 2});
  EXPECT_TRUE(trs.rotation() == Quaternion::Euler(0, 90, 0));
  EXPECT_EQ((trs * trs.inverse()).GetColumn(0), (engine::Vector4{1, 0, 0, 0}));
  // A matrix that cannot be inverted yields the zero matrix, not infinities or NaN.
  EXPECT_EQ(Matrix4x4::zero().inverse(), Matrix4x4::zero());

  Matrix4x4 proj = Matrix4x4::Perspective(90, 1, 1, 100);
  expectNear(proj.MultiplyPoint({0, 0, 1}), {0, 0, -1});
  expectNear(proj.MultiplyPoint({0, 0, 100}), {0, 0, 1});
  // With a 90 degree field of view the half width equals the distance, so x = 5 at depth 5 is the
  // edge, 1. Depth does not depend on x or y, so the expected z comes from the point on the axis.
  expectNear(proj.MultiplyPoint({5, 5, 5}), {1, 1, proj.MultiplyPoint({0, 0, 5}).z});
  Matrix4x4 ortho = Matrix4x4::Ortho(-2, 2, -1, 1, 0, 10);
  expectNear(ortho.MultiplyPoint({2, 1, 10}), {1, 1, 1});
  expectNear(ortho.MultiplyPoint({-2, -1, 0}), {-1, -1, -1});
}

// Guards: ground-plane picks and box hits, including misses that must report false.
TEST(Math, RaysMeetPlanesAndBoxes) {
  Plane ground(Vector3::up(), Vector3::zero());
  struct Case {
    Ray ray;
    bool hit;
    float enter;
  };
  // enter is the signed distance along the ray: a plane behind the origin gives -10 with no hit,
  // and a parallel ray gives 0. In the last row the ray drops 0.5 per unit, so height 65 takes 130
  // units.
  const Case cases[] = {
      {Ray({0, 10, 0}, {0, -1, 0}), true, 10},
      {Ray({0, 10, 0}, {0, 1, 0}), false, -10},
      {Ray({0, 10, 0}, {1, 0, 0}), false, 0},
      {Ray({0, 65, 0}, Quaternion::Euler(30, 45, 0) * Vector3::forward()), true, 130},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the parallel case also proves that a miss writes the
    // result.
    float enter = -1;
    EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit);
    EXPECT_NEAR(enter, c.enter, 1e-3f);
  }
  Bounds box = Bounds::FromCenterSize({0, 0, 5}, {2, 2, 2});
  float d = 0;
  EXPECT_TRUE(box.IntersectRay(Ray({0, 0, 0}, {0, 0, 1}), d));
  // The box spans z from 4 to 6, so the ray enters at 4. The next two rays miss: one has the box
  // behind it, the other runs beside it at x = 5.
  EXPECT_NEAR(d, 4, 1e-5f);
  EXPECT_FALSE(box.IntersectRay(Ray({0, 0, 0}, {0, 0, -1}), d));
  EXPECT_FALSE(box.IntersectRay(Ray({5, 0, 0}, {0, 0, 1}), d));
  box.Encapsulate(Vector3{0, 3, 5});
  // Only the upper y grows, from 1 to 3, because the added point already lies within the box on x
  // and z.
  EXPECT_EQ(box.max(), (Vector3{1, 3, 6}));
  EXPECT_TRUE(box.Contains({0, 2.5f, 5}));
}

// Guards: colour byte conversion rounds and clamps, and a NaN channel becomes 0 (its cast was undefined).
TEST(Math, ColorConversions) {
  // 0.5 * 255 = 127.5 rounds up to 128, while 1.5 and -1 are clamped to the ends.
  EXPECT_EQ(Color32::From({1.5f, 0.5f, -1, 1}), (Color32{255, 128, 0, 255}));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Color32::From({nan, inf, -inf, nan}), (Color32{0, 255, 0, 0}));
  EXPECT_EQ((Color32{255, 0, 51, 255}).toColor(), (Color{1, 0, 0.2f, 1}));
  EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
  engine::Rect r{0, 0, 10, 5};
  EXPECT_TRUE(r.Contains(engine::Vector2{0, 0}));
  // The lower edges belong to the rectangle and the right edge at x = 10 does not, so a point on a
  // shared border is not claimed by both neighbours.
  EXPECT_FALSE(r.Contains(engine::Vector2{10, 2}));
  EXPECT_TRUE(r.Overlaps({9, 4, 5, 5}));
}

}  // namespace
