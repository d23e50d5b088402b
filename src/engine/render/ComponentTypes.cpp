/*
 * Teaches the component registry to build the rendering components and fill them from a
 * description's fields. Each registration pairs a name with a factory and, except for
 * LineRenderer, a reader that copies fields into the new component. The readers downcast without a
 * check, so a reader must stay paired with the factory of its own type. Most fields pass the
 * component's present value as the fallback, so a field left out changes nothing. Values that do
 * not fit are reported through f.fail with the field's name.
 */
#include "engine/render/ComponentTypes.h"

#include "engine/Camera.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/Components.h"

namespace engine::render {

// A "materials" list takes precedence over a single "material", which is not looked at when both
// are given.
void ReadMaterialFields(Renderer& r, const ComponentFields& f) {
  std::vector<Material*> mats;
  if (f.has("materials"))
    for (Object* o : f.assets("materials")) {
      auto* m = dynamic_cast<Material*>(o);
      // The cast gives null both for a null entry and for an asset of another type; testing o as
      // well lets the null entry through, so later materials keep their positions in the list.
      if (o && !m) f.fail("materials", "refers to an asset that is not a material");
      mats.push_back(m);
    }
  else if (f.has("material"))
    mats.push_back(f.asset<Material>("material"));
  // With neither field, or with an empty list, the renderer keeps the materials it has.
  if (!mats.empty()) r.setSharedMaterials(mats);
}

void RegisterComponentTypes() {
  ComponentRegistry::Register(
      "MeshFilter", [] { return std::make_unique<MeshFilter>(); },
      [](Component& c, const ComponentFields& f) {
        if (!f.has("mesh")) return;
        if (f.json().at("mesh").is_object()) {  // {"$asset": ...} of a bundle's mesh
          static_cast<MeshFilter&>(c).setSharedMesh(f.asset<Mesh>("mesh"));
          return;
        }
        // A mesh that is not an object is read as the name of a built-in one.
        std::string name = f.getString("mesh");
        Mesh* m = Mesh::builtin(name);
        if (!m) {
          std::string known;
          // Joins the known names with commas, so that the message shows what could have been
          // written.
          for (const auto& n : Mesh::builtinNames()) known += (known.empty() ? "" : ", ") + n;
          f.fail("mesh", "names no built-in mesh (" + known + ")");
        }
        static_cast<MeshFilter&>(c).setSharedMesh(m);
      });
  ComponentRegistry::Register(
      "MeshRenderer", [] { return std::make_unique<MeshRenderer>(); },
      [](Component& c, const ComponentFields& f) {
        auto& r = static_cast<MeshRenderer&>(c);
        ReadMaterialFields(r, f);
        r.sortingOrder = f.getInt("sortingOrder", r.sortingOrder);
        r.lightmapIndex = f.getInt("lightmapIndex", r.lightmapIndex);
      });
  ComponentRegistry::Register(
      "SpriteRenderer", [] { return std::make_unique<SpriteRenderer>(); },
      [](Component& c, const ComponentFields& f) {
        auto& r = static_cast<SpriteRenderer&>(c);
        // pixelsPerUnit is read only along with a texture; without one no sprite is made.
        if (auto* t = f.asset<Texture>("texture")) {
          float ppu = f.getFloat("pixelsPerUnit", 100.0f);
          // Written as a negation so that NaN is refused too, since comparing it with 0 gives
          // false.
          if (!(ppu > 0.0f)) f.fail("pixelsPerUnit", "must be above 0");
          // The sprite covers the whole texture with its pivot at the centre: 200 by 50 pixels at
          // 100 per unit make a quad of 2 by 0.5 units. The renderer has to own it, as nothing
          // else here holds on to it.
          r.setOwnedSprite(
              std::make_shared<Sprite>(t, Rect{0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())},
                                       Vector2{0.5f, 0.5f}, ppu));
        }
        if (f.has("material")) r.setSharedMaterial(f.asset<Material>("material"));
        r.color = f.getColor("color", r.color);
        r.flipX = f.getBool("flipX", r.flipX);
        r.flipY = f.getBool("flipY", r.flipY);
        r.sortingOrder = f.getInt("sortingOrder", r.sortingOrder);
      });
  // Registered without a reader, so this registration reads no fields into the line.
  ComponentRegistry::Register("LineRenderer", [] { return std::make_unique<LineRenderer>(); });
  ComponentRegistry::Register(
      "Light", [] { return std::make_unique<Light>(); },
      [](Component& c, const ComponentFields& f) {
        auto& l = static_cast<Light&>(c);
        // An absent type means Directional whatever the light held before, unlike the fields
        // below, which fall back on their present values.
        std::string type = f.getString("type", "Directional");
        if (type == "Directional")
          l.type = LightType::Directional;
        else if (type == "Point")
          l.type = LightType::Point;
        else if (type == "Spot")
          l.type = LightType::Spot;
        else
          f.fail("type", "must be \"Directional\", \"Point\" or \"Spot\"");
        l.color = f.getColor("color", l.color);
        l.intensity = f.getFloat("intensity", l.intensity);
        l.range = f.getFloat("range", l.range);
        l.spotAngle = f.getFloat("spotAngle", l.spotAngle);
      });
  ComponentRegistry::Register(
      "Camera", [] { return std::make_unique<Camera>(); },
      [](Component& c, const ComponentFields& f) {
        auto& cam = static_cast<Camera&>(c);
        // By name, or by the number scripts see in Engine.CameraClearFlags (1 to 4).
        if (f.has("clearFlags") && f.json().at("clearFlags").is_number()) {
          const int clear = f.getInt("clearFlags");
          // The range is tested before the cast because static_cast itself does not check that a
          // number is one of the named flags.
          if (clear < 1 || clear > 4) f.fail("clearFlags", "must be 1 (Skybox) to 4 (Nothing)");
          cam.clearFlags = static_cast<CameraClearFlags>(clear);
        } else if (f.has("clearFlags")) {
          const std::string clear = f.getString("clearFlags");
          if (clear == "Skybox")
            cam.clearFlags = CameraClearFlags::Skybox;
          else if (clear == "SolidColor")
            cam.clearFlags = CameraClearFlags::SolidColor;
          else if (clear == "Depth")
            cam.clearFlags = CameraClearFlags::Depth;
          else if (clear == "Nothing")
            cam.clearFlags = CameraClearFlags::Nothing;
          else
            f.fail("clearFlags", "must be \"Skybox\", \"SolidColor\", \"Depth\", \"Nothing\" or 1 to 4");
        }
        cam.allowHDR = f.getBool("allowHDR", cam.allowHDR);
        cam.backgroundColor = f.getColor("backgroundColor", cam.backgroundColor);
        cam.orthographic = f.getBool("orthographic", cam.orthographic);
        cam.fieldOfView = f.getFloat("fieldOfView", cam.fieldOfView);
        cam.orthographicSize = f.getFloat("orthographicSize", cam.orthographicSize);
        cam.nearClipPlane = f.getFloat("nearClipPlane", cam.nearClipPlane);
        cam.farClipPlane = f.getFloat("farClipPlane", cam.farClipPlane);
        cam.depth = f.getFloat("depth", cam.depth);
        cam.cullingMask = f.getInt("cullingMask", cam.cullingMask);
      });
}

}  // namespace engine::render
