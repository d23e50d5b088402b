// Engine.Color, Color32, Rect, Bounds, Ray, Plane, Matrix4x4 and Mathf.
#include <cstdint>
#include <string>

#include "engine/math/Math.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "framework/luaapi/engine/MathExport.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using namespace engine;
using luabind::Ctor;

// Adds both colour classes to the scope as two builder chains, each closed by its own endClass. A
// doc call comes straight after the entry it describes and names no target, so an entry and its
// text have to be moved together, here and in the functions below.
void exportColors(luabind::Scope& ns) {
  // The named colours are getters that call the engine, so the numbers in their doc texts must be
  // kept in step by hand. Multiplication has three forms because Lua also consults the right
  // operand's metamethod: c * 2 arrives as colour and number, while 2 * c arrives as number and
  // colour and needs the third form. Printing keeps three decimals, so red reads RGBA(1.000,
  // 0.000, 0.000, 1.000).
  ns.beginClass<Color>("Color")
      .doc("A colour as floats 0..1")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float, float>, Ctor<float, float, float, float>>()
      .doc("Color(r, g, b, a); alpha defaults to 1")
      .field("r", &Color::r)
      .doc("Red")
      .field("g", &Color::g)
      .doc("Green")
      .field("b", &Color::b)
      .doc("Blue")
      .field("a", &Color::a)
      .doc("Alpha")
      .staticProperty("red", [] { return Color::red(); })
      .doc("(1, 0, 0, 1)")
      .staticProperty("green", [] { return Color::green(); })
      .doc("(0, 1, 0, 1)")
      .staticProperty("blue", [] { return Color::blue(); })
      .doc("(0, 0, 1, 1)")
      .staticProperty("white", [] { return Color::white(); })
      .doc("(1, 1, 1, 1)")
      .staticProperty("black", [] { return Color::black(); })
      .doc("(0, 0, 0, 1)")
      .staticProperty("yellow", [] { return Color::yellow(); })
      .doc("The engine's yellow")
      .staticProperty("cyan", [] { return Color::cyan(); })
      .doc("(0, 1, 1, 1)")
      .staticProperty("magenta", [] { return Color::magenta(); })
      .doc("(1, 0, 1, 1)")
      .staticProperty("gray", [] { return Color::gray(); })
      .doc("(0.5, 0.5, 0.5, 1)")
      .staticProperty("grey", [] { return Color::grey(); })
      .doc("(0.5, 0.5, 0.5, 1)")
      .staticProperty("clear", [] { return Color::clear(); })
      .doc("(0, 0, 0, 0)")
      .function("Lerp", &Color::Lerp)
      .doc("Blend by t clamped to 0..1")
      .function("LerpUnclamped", &Color::LerpUnclamped)
      .doc("Blend by t")
      .property("grayscale", &Color::grayscale)
      .doc("Perceived brightness")
      .property("maxColorComponent", &Color::maxColorComponent)
      .doc("The largest of r, g and b")
      .metamethod("__add", [](const Color& x, const Color& y) { return x + y; })
      .doc("Channel-wise sum")
      .metamethod("__sub", [](const Color& x, const Color& y) { return x - y; })
      .doc("Channel-wise difference")
      .metamethod(
          "__mul", [](const Color& x, const Color& y) { return x * y; }, [](const Color& x, float s) { return x * s; },
          [](float s, const Color& x) { return x * s; })
      .doc("Channel-wise product, or scaling by a number")
      .metamethod("__div", [](const Color& x, float s) { return x / s; })
      .doc("Division by a number")
      .metamethod("__tostring", [](const Color& c) { return text("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a); })
      .doc("RGBA(r, g, b, a)")
      .endClass();

  // Channels are 8-bit here, so full intensity is 255 where Color has 1.0. Alpha must be passed
  // with the other three channels, since no three-argument constructor is bound as it is for
  // Color.
  ns.beginClass<Color32>("Color32")
      .doc("A colour as bytes 0..255")
      .byValue()
      .constructors<Ctor<>, Ctor<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>>()
      .doc("Color32(r, g, b, a)")
      .field("r", &Color32::r)
      .doc("Red")
      .field("g", &Color32::g)
      .doc("Green")
      .field("b", &Color32::b)
      .doc("Blue")
      .field("a", &Color32::a)
      .doc("Alpha")
      .function("Lerp", &Color32::Lerp)
      .doc("Blend by t clamped to 0..1")
      .endClass();
}

// The derived edges, corners and centre are registered with a getter alone, so a script moves or
// resizes a rectangle through x, y, width and height. To shift the right edge, for example, it
// changes width rather than xMax.
void exportRect(luabind::Scope& ns) {
  // Contains is overloaded in C++, so its bare address would be ambiguous; each lambda picks a
  // version by its parameter type. With the maximum edges excluded, a point with x = 10 is outside
  // Rect(0, 0, 10, 10), and a neighbour starting at x = 10 does not share it.
  ns.beginClass<Rect>("Rect")
      .doc("An axis-aligned 2D rectangle: minimum corner and size")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float, float, float>>()
      .doc("Rect(x, y, width, height)")
      .field("x", &Rect::x)
      .doc("Minimum corner x")
      .field("y", &Rect::y)
      .doc("Minimum corner y")
      .field("width", &Rect::width)
      .doc("Width")
      .field("height", &Rect::height)
      .doc("Height")
      .staticProperty("zero", [] { return Rect::zero(); })
      .doc("(0, 0, 0, 0)")
      .function("MinMaxRect", &Rect::MinMaxRect)
      .doc("The rectangle between two corners")
      .property("xMin", &Rect::xMin)
      .doc("Smallest x")
      .property("xMax", &Rect::xMax)
      .doc("Largest x")
      .property("yMin", &Rect::yMin)
      .doc("Smallest y")
      .property("yMax", &Rect::yMax)
      .doc("Largest y")
      .property("position", &Rect::position)
      .doc("(x, y)")
      .property("size", &Rect::size)
      .doc("(width, height)")
      .property("center", &Rect::center)
      .doc("The middle point")
      .property("min", &Rect::min)
      .doc("(xMin, yMin)")
      .property("max", &Rect::max)
      .doc("(xMax, yMax)")
      .methodOverloads(
          "Contains", [](const Rect& r, const Vector2& p) { return r.Contains(p); },
          [](const Rect& r, const Vector3& p) { return r.Contains(p); })
      .doc("Whether the point is inside (maximum edges excluded)")
      .method("Overlaps", &Rect::Overlaps)
      .doc("Whether two rectangles overlap")
      .metamethod(
          "__tostring",
          [](const Rect& r) { return text("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height); })
      .doc("(x, y, width, height)")
      .endClass();
}

// The shapes meet through Ray: Bounds.IntersectRay and Plane.Raycast both test one and report a
// distance besides the yes or no. When the test succeeds, that distance can be passed to GetPoint
// of the same ray to get the hit position.
void exportBoundsRayPlane(luabind::Scope& ns) {
  // Direction is bound as a plain member, so an assignment passes through no function that could
  // bring it to length 1. A script that assigns it must supply a unit vector, for example (0.6, 0,
  // 0.8) rather than (3, 0, 4).
  ns.beginClass<Ray>("Ray")
      .doc("A half-line with a unit direction")
      .byValue()
      .constructors<Ctor<>, Ctor<Vector3, Vector3>>()
      .doc("Ray(origin, direction)")
      .field("origin", &Ray::origin)
      .doc("Start point")
      .field("direction", &Ray::direction)
      .doc("Unit direction")
      .method("GetPoint", &Ray::GetPoint)
      .doc("The point at distance along the ray")
      .endClass();

  // The box stores a half-size, but scripts construct it from a full size, so New goes through
  // FromCenterSize. For centre (0, 0, 0) and size (2, 4, 6), extents is (1, 2, 3), min is (-1, -2,
  // -3) and max is (1, 2, 3). Expand also counts in full size: Expand(2) adds 1 to each extent.
  // Encapsulate and Expand take the box by non-const reference because they change it in place.
  ns.beginClass<Bounds>("Bounds")
      .doc("An axis-aligned box: centre and half-size")
      .byValue()
      .overloads(
          "New", [] { return Bounds{}; },
          [](const Vector3& center, const Vector3& size) { return Bounds::FromCenterSize(center, size); })
      .doc("Bounds(center, size)")
      .field("center", &Bounds::center)
      .doc("Centre")
      .field("extents", &Bounds::extents)
      .doc("Half the size")
      .property("size", &Bounds::size, &Bounds::setSize)
      .doc("Full size")
      .property("min", &Bounds::min)
      .doc("Minimum corner")
      .property("max", &Bounds::max)
      .doc("Maximum corner")
      .method("SetMinMax", &Bounds::SetMinMax)
      .doc("Sets the box from two corners")
      .method("Contains", &Bounds::Contains)
      .doc("Whether the point is inside")
      .methodOverloads(
          "Encapsulate", [](Bounds& b, const Vector3& p) { b.Encapsulate(p); },
          [](Bounds& b, const Bounds& o) { b.Encapsulate(o); })
      .doc("Grows the box to hold the point or box")
      .methodOverloads(
          "Expand", [](Bounds& b, float amount) { b.Expand(amount); }, [](Bounds& b, const Vector3& v) { b.Expand(v); })
      .doc("Grows the size by amount")
      .method("Intersects", &Bounds::Intersects)
      .doc("Whether two boxes overlap")
      .method("IntersectRay",
              [](const Bounds& b, const Ray& r, float& distance) { return b.IntersectRay(r, distance); })
      .doc("Whether the ray meets the box, and the distance to it")
      .method("ClosestPoint", &Bounds::ClosestPoint)
      .doc("The point of the box closest to p")
      .method("SqrDistance", &Bounds::SqrDistance)
      .doc("Squared distance from p to the box")
      .endClass();

  // The constructors are told apart by argument count and by whether the second argument is a
  // vector or a number. The sign of distance follows the equation in the doc: with normal (0, 1,
  // 0) through the point (0, 5, 0), the dot product is 5, so distance is -5 and the origin lies
  // behind the plane. The point (0, 7, 0) then has signed distance 7 - 5 = 2 and is on the
  // normal's side.
  ns.beginClass<Plane>("Plane")
      .doc("An infinite plane: Dot(normal, p) + distance == 0")
      .byValue()
      .constructors<Ctor<>, Ctor<Vector3, Vector3>, Ctor<Vector3, float>, Ctor<Vector3, Vector3, Vector3>>()
      .doc("Plane(normal, point), Plane(normal, distance) or Plane(a, b, c)")
      .field("normal", &Plane::normal)
      .doc("Unit normal")
      .field("distance", &Plane::distance)
      .doc("Signed distance of the origin")
      .property("flipped", &Plane::flipped)
      .doc("The plane facing the other way")
      .method("SetNormalAndPosition", &Plane::SetNormalAndPosition)
      .doc("Sets the plane through a point")
      .method("GetDistanceToPoint", &Plane::GetDistanceToPoint)
      .doc("Signed distance of p")
      .method("GetSide", &Plane::GetSide)
      .doc("Whether p is on the normal's side")
      .method("SameSide", &Plane::SameSide)
      .doc("Whether two points are on the same side")
      .method("ClosestPointOnPlane", &Plane::ClosestPointOnPlane)
      .doc("The foot of p on the plane")
      .method("Raycast", &Plane::Raycast)
      .doc("Whether the ray meets the plane ahead, and the distance along it")
      .endClass();
}

// Works in three stages on one builder: the class head, the element properties made in a loop, and
// the remaining entries up to endClass. The builder is kept in a variable because the loop adds to
// it step by step.
void exportMatrix(luabind::Scope& ns) {
  auto m = ns.beginClass<Matrix4x4>("Matrix4x4");
  m.doc("A 4x4 matrix acting on column vectors").byValue().constructor<>().doc("The identity");
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The row digit comes first: r = 1 and c = 3 gives m13, which in a matrix acting on column
      // vectors holds the y translation. The string ends with this iteration, so nothing may
      // depend on its c_str pointer afterwards.
      std::string n = "m" + std::to_string(r) + std::to_string(c);
      // Both lambdas capture r and c by value because they run after the loop variables are gone;
      // a capture by reference would dangle. The captured indices stay within 0..3, whatever the
      // script passes as the value.
      m.property(
           n.c_str(), [r, c](const Matrix4x4& x) { return x(r, c); }, [r, c](Matrix4x4& x, float v) { x(r, c) = v; })
          .doc("The element at this row and column");
    }
  }
  // The Multiply functions differ in what they leave out. Under a translation of (5, 0, 0) the
  // point (1, 0, 0) becomes (6, 0, 0), while MultiplyVector keeps the direction (1, 0, 0). A
  // perspective projection needs MultiplyPoint, since the affine version has no divide. When a * b
  // is applied to a column vector, b acts first, and the vector must stand on the right, as no
  // vector-first form is registered. An all-zero inverse is the sign of a singular matrix.
  m.staticProperty("identity", [] { return Matrix4x4::identity(); })
      .doc("The identity")
      .staticProperty("zero", [] { return Matrix4x4::zero(); })
      .doc("All zero")
      .function("TRS", &Matrix4x4::TRS)
      .doc("Translation, rotation and scale in one")
      .function("Translate", &Matrix4x4::Translate)
      .doc("A translation")
      .function("Rotate", &Matrix4x4::Rotate)
      .doc("A rotation")
      .function("Scale", &Matrix4x4::Scale)
      .doc("A scale")
      .function("Perspective", &Matrix4x4::Perspective)
      .doc("A perspective projection")
      .function("Ortho", &Matrix4x4::Ortho)
      .doc("An orthographic projection")
      .function("LookAt", &Matrix4x4::LookAt)
      .doc("The placement of an object at from facing to")
      .property("inverse", &Matrix4x4::inverse)
      .doc("The inverse (all zero when singular)")
      .property("transpose", &Matrix4x4::transpose)
      .doc("The transpose")
      .property("determinant", &Matrix4x4::determinant)
      .doc("The determinant")
      .property("isIdentity", &Matrix4x4::isIdentity)
      .doc("Whether this is the identity")
      .property("rotation", &Matrix4x4::rotation)
      .doc("The rotation part")
      .property("lossyScale", &Matrix4x4::lossyScale)
      .doc("The scale part")
      .method("GetColumn", &Matrix4x4::GetColumn)
      .doc("Column i (0-3)")
      .method("GetRow", &Matrix4x4::GetRow)
      .doc("Row i (0-3)")
      .method("SetColumn", &Matrix4x4::SetColumn)
      .doc("Sets column i")
      .method("SetRow", &Matrix4x4::SetRow)
      .doc("Sets row i")
      .method("GetPosition", &Matrix4x4::GetPosition)
      .doc("The translation part")
      .method("MultiplyPoint", &Matrix4x4::MultiplyPoint)
      .doc("Transforms a point with the perspective divide")
      .method("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4)
      .doc("Transforms a point (affine)")
      .method("MultiplyVector", &Matrix4x4::MultiplyVector)
      .doc("Transforms a direction")
      .metamethod(
          "__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; },
          [](const Matrix4x4& a, const Vector4& v) { return a * v; })
      .doc("Matrix product, or a matrix times a column vector")
      .endClass();
}

// No constructor is bound, so scripts use the constants and functions on the class itself. Abs,
// Min, Max, Clamp and Log go through lambdas whose parameter types choose the C++ overload; most
// others are bound by address.
void exportMathf(luabind::Scope& ns) {
  using M = Mathf;
  // Min(2, 3) yields the integer 2, whereas Min(2, 2.5) needs the float form. Round takes 2.5 to 2
  // and 3.5 to 4. Repeat starts over and PingPong turns back, so for t = 4 and length = 3 they
  // give 1 and 2. DeltaAngle from 350 to 10 is 20, not -340. A script must keep the velocity
  // SmoothDamp returns and pass it as currentVelocity on the next call.
  ns.beginClass<Mathf>("Mathf")
      .doc("Scalar helpers")
      .staticField("PI", &M::PI)
      .doc("Pi")
      .staticField("Infinity", &M::Infinity)
      .doc("Positive infinity")
      .staticField("NegativeInfinity", &M::NegativeInfinity)
      .doc("Negative infinity")
      .staticField("Deg2Rad", &M::Deg2Rad)
      .doc("Degrees to radians")
      .staticField("Rad2Deg", &M::Rad2Deg)
      .doc("Radians to degrees")
      .staticField("Epsilon", &M::Epsilon)
      .doc("The smallest positive float")
      .function("Abs", [](float v) { return M::Abs(v); })
      .doc("Absolute value")
      .overloads(
          "Min", [](int a, int b) { return M::Min(a, b); }, [](float a, float b) { return M::Min(a, b); })
      .doc("The smaller value (integers stay integers)")
      .overloads(
          "Max", [](int a, int b) { return M::Max(a, b); }, [](float a, float b) { return M::Max(a, b); })
      .doc("The larger value (integers stay integers)")
      .overloads(
          "Clamp", [](int v, int lo, int hi) { return M::Clamp(v, lo, hi); },
          [](float v, float lo, float hi) { return M::Clamp(v, lo, hi); })
      .doc("v limited to lo..hi")
      .function("Clamp01", &M::Clamp01)
      .doc("v limited to 0..1")
      .function("Sign", &M::Sign)
      .doc("1 for v >= 0, else -1")
      .function("Sqrt", &M::Sqrt)
      .doc("Square root")
      .function("Pow", &M::Pow)
      .doc("v to the power p")
      .function("Exp", &M::Exp)
      .doc("e to the power v")
      .overloads(
          "Log", [](float v) { return M::Log(v); }, [](float v, float base) { return M::Log(v, base); })
      .doc("Natural logarithm, or in a base")
      .function("Log10", &M::Log10)
      .doc("Base-10 logarithm")
      .function("Sin", &M::Sin)
      .doc("Sine of radians")
      .function("Cos", &M::Cos)
      .doc("Cosine of radians")
      .function("Tan", &M::Tan)
      .doc("Tangent of radians")
      .function("Asin", &M::Asin)
      .doc("Arc sine in radians")
      .function("Acos", &M::Acos)
      .doc("Arc cosine in radians")
      .function("Atan", &M::Atan)
      .doc("Arc tangent in radians")
      .function("Atan2", &M::Atan2)
      .doc("Angle of (x, y) in radians")
      .function("Floor", &M::Floor)
      .doc("Largest whole number <= v")
      .function("Ceil", &M::Ceil)
      .doc("Smallest whole number >= v")
      .function("Round", &M::Round)
      .doc("Nearest whole number, halves to even")
      .function("FloorToInt", &M::FloorToInt)
      .doc("Floor as an integer")
      .function("CeilToInt", &M::CeilToInt)
      .doc("Ceil as an integer")
      .function("RoundToInt", &M::RoundToInt)
      .doc("Round as an integer")
      .function("Lerp", &M::Lerp)
      .doc("Blend from a to b by t clamped to 0..1")
      .function("LerpUnclamped", &M::LerpUnclamped)
      .doc("Blend from a to b by t")
      .function("InverseLerp", &M::InverseLerp)
      .doc("Where v lies between a and b, 0..1")
      .function("LerpAngle", &M::LerpAngle)
      .doc("Blend of two angles in degrees the short way round")
      .function("MoveTowards", &M::MoveTowards)
      .doc("current moved towards target by at most maxDelta")
      .function("MoveTowardsAngle", &M::MoveTowardsAngle)
      .doc("The same for angles in degrees")
      .function("DeltaAngle", &M::DeltaAngle)
      .doc("Shortest difference of two angles in degrees")
      .function("SmoothStep", &M::SmoothStep)
      .doc("Smooth blend from from to to by t")
      .function("SmoothDamp", smoothDamp<float>(&M::SmoothDamp))
      .doc("Spring towards target; returns the value and the new velocity")
      .params({"current", "target", "currentVelocity", "smoothTime", "maxSpeed", "deltaTime"})
      .function("Approximately", &M::Approximately)
      .doc("Whether two floats are nearly equal")
      .function("Repeat", &M::Repeat)
      .doc("t wrapped into 0..length")
      .function("PingPong", &M::PingPong)
      .doc("t bouncing between 0 and length")
      .function("IsPowerOfTwo", &M::IsPowerOfTwo)
      .doc("Whether v is a power of two")
      .function("NextPowerOfTwo", &M::NextPowerOfTwo)
      .doc("The smallest power of two >= v")
      .function("ClosestPowerOfTwo", &M::ClosestPowerOfTwo)
      .doc("The nearest power of two")
      .endClass();
}

}  // namespace

// Fills the given Lua state. The module and the namespace scope are locals that stay alive through
// all five calls, and each helper adds its classes to that one scope. The signatures also use
// types such as Vector3, which none of these helpers registers.
void OpenShapeExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  exportColors(ns);
  exportRect(ns);
  exportBoundsRayPlane(ns);
  exportMatrix(ns);
  exportMathf(ns);
}

}  // namespace vastmoor::exports
