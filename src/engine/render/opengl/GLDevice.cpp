/*
 * Carries out the engine's device calls in OpenGL. Handles are indices into tables of GL names,
 * one table per kind of object, and 0 stands for none. The calls act on what GL has bound:
 * bindTarget comes before clear, drawing and readPixels, and useProgram before setFloats and
 * setTexture. The current program and the pipeline state are mirrored in members to skip repeated
 * GL calls, so code that changes them in GL must update the mirrors too.
 */
#include "engine/render/opengl/GLDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace engine::render {

// Makes GL calls, so the context must still be current when the surface goes.
FrameBufferSurface::~FrameBufferSurface() { release(); }

// Zeroing the names and the size makes a second call harmless and lets a later bind build
// everything again.
void FrameBufferSurface::release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  fbo_ = color_ = depth_ = 0;
  width_ = height_ = 0;
}

// The buffers are made at the first bind and get new storage when the size changes, which loses
// the old picture. A size below 1 is raised to 1, so a 0 by 0 window still has a complete frame
// buffer.
void FrameBufferSurface::bind(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!fbo_ || width != width_ || height != height_) resize(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// The three names are made once; later calls only replace the storage behind them. Depth and
// stencil share one buffer.
void FrameBufferSurface::resize(int width, int height) {
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // Recorded so that the next bind of the same size skips this work.
  width_ = width;
  height_ = height;
}

namespace {

// Shaders and programs have separate query calls, so the caller says which kind the object is.
std::string infoLog(GLuint object, bool program) {
  GLint len = 0;
  if (program)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
  // GL's length counts the closing zero and is 0 when there is no log; the string has at least one
  // character, and the loop below strips the zero and trailing line breaks.
  std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
  if (program)
    glGetProgramInfoLog(object, len, nullptr, log.data());
  else
    glGetShaderInfoLog(object, len, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// Returns a shader the caller must delete, or 0 with the stage and the compiler's log in error.
GLuint compile(GLenum kind, const std::string& source, std::string& error) {
  GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    error = (kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + infoLog(s, false);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Types outside this list become Other, which setFloats ignores.
UniformType uniformType(GLenum t) {
  switch (t) {
    case GL_FLOAT: return UniformType::Float;
    case GL_FLOAT_VEC2: return UniformType::Vec2;
    case GL_FLOAT_VEC3: return UniformType::Vec3;
    case GL_FLOAT_VEC4: return UniformType::Vec4;
    case GL_FLOAT_MAT4: return UniformType::Mat4;
    case GL_SAMPLER_2D: return UniformType::Sampler2D;
    default: return UniformType::Other;
  }
}

GLint glWrap(WrapMode w) {
  switch (w) {
    case WrapMode::Clamp: return GL_CLAMP_TO_EDGE;
    case WrapMode::Mirror: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

}  // namespace

// Stores value in the slot freed last, or in a new one at the end. Handles are therefore reused:
// after destroying 3 and then 5, the next object gets 5, so a handle kept past its destroy call
// may name a different object.
template <class T>
Handle GLDevice::put(std::vector<T>& table, std::vector<Handle>& freed, T value) {
  if (!freed.empty()) {
    Handle h = freed.back();
    freed.pop_back();
    table[h] = value;
    return h;
  }
  table.push_back(value);
  return static_cast<Handle>(table.size() - 1);
}

// The context must already be current, since the body calls GL at once. Without a surface, frames
// go to an off-screen FrameBufferSurface.
GLDevice::GLDevice(std::unique_ptr<Surface> surface, std::shared_ptr<void> context,
                   std::function<bool(bool)> makeCurrent)
    : surface_(surface ? std::move(surface) : std::make_unique<FrameBufferSurface>()),
      context_(std::move(context)),
      makeCurrent_(std::move(makeCurrent)) {
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  // Streams a mesh lacks read these constants.
  glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
  glVertexAttrib2f(2, 0.0f, 0.0f);
  glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib2f(7, 0.0f, 0.0f);
  glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);  // no weights: a skinned program keeps the vertex
  // Rows of pixels are packed without padding, both in uploads and in readPixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Corners run bottom left, bottom right, top right, top left over the whole -1 to 1 range, with
  // uv 0 to 1 to match. createMesh copies the arrays, so they need not outlive the constructor.
  const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::uint32_t idx[] = {0, 1, 2, 0, 2, 3};
  VertexData v;
  v.positions = quad;
  v.uvs = uv;
  v.vertexCount = 4;
  v.indices = idx;
  v.indexCount = 6;
  fullscreen_ = createMesh(v);
}

GLDevice::~GLDevice() {
  // Freed slots hold 0 and are skipped.
  for (auto& m : meshes_) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
  }
  for (auto t : textures_)
    if (t) glDeleteTextures(1, &t);
  for (auto& t : targets_) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  }
  for (auto p : programs_)
    if (p) glDeleteProgram(p);
  // Dropped here in the body, while context_ still holds the context that the surface's own GL
  // deletes need.
  surface_.reset();
}

std::string GLDevice::description() const {
  // glGetString can return null, which shows as "?".
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(renderer ? renderer : "?") + ", OpenGL " + (version ? version : "?");
}

// Packs the streams one after another in a single buffer and records their layout in a vertex
// array. Four vertices with only positions and uvs take 12 + 8 = 20 floats, and the uvs start at
// float 12, byte 48. Missing streams stay disabled and read the constants set in the constructor.
Handle GLDevice::createMesh(const VertexData& d) {
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glBindVertexArray(m.vao);
  glGenBuffers(1, &m.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  const std::size_t n = static_cast<std::size_t>(std::max(d.vertexCount, 0));
  // The light-map set sits at location 7, apart from the streams that may join the first six.
  const bool bones = d.boneIndices && d.boneWeights;
  // Counted in floats, not bytes or vertices; 0 marks a missing stream. Bone indices and weights
  // count only as a pair. The four arrays share one order, so a new stream needs an entry in each.
  const std::size_t sizes[7] = {d.positions ? n * 3 : 0, d.normals ? n * 3 : 0, d.uvs ? n * 2 : 0,
                                d.colors ? n * 4 : 0,    bones ? n * 4 : 0,    bones ? n * 4 : 0,
                                d.uvs2 ? n * 2 : 0};
  const float* data[7] = {d.positions, d.normals, d.uvs, d.colors, d.boneIndices, d.boneWeights, d.uvs2};
  const int comps[7] = {3, 3, 2, 4, 4, 4, 2};
  const GLuint locations[7] = {0, 1, 2, 3, 4, 5, 7};
  std::size_t total = 0;
  for (auto s : sizes) total += s;
  // Reserves the whole buffer first; the loop then fills it piece by piece.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(float)), nullptr, GL_STATIC_DRAW);
  std::size_t offset = 0;
  for (int i = 0; i < 7; ++i) {
    if (!sizes[i]) continue;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset * sizeof(float)),
                    static_cast<GLsizeiptr>(sizes[i] * sizeof(float)), data[i]);
    glEnableVertexAttribArray(locations[i]);
    glVertexAttribPointer(locations[i], comps[i], GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(offset * sizeof(float)));
    offset += sizes[i];
  }
  glGenBuffers(1, &m.ebo);
  // The vertex array remembers this binding, so it must be bound here and be unbound only
  // afterwards; drawMesh then binds the vertex array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max(d.indexCount, 0) * sizeof(std::uint32_t)),
               d.indices, GL_STATIC_DRAW);
  glBindVertexArray(0);
  return put(meshes_, freeMeshes_, m);
}

// A handle that is 0, out of range or already destroyed is ignored, so a slot cannot enter the
// free list twice.
void GLDevice::destroyMesh(Handle h) {
  if (h == 0 || h >= meshes_.size() || !meshes_[h].vao) return;
  Mesh& m = meshes_[h];
  glDeleteVertexArrays(1, &m.vao);
  if (m.vbo) glDeleteBuffers(1, &m.vbo);
  if (m.ebo) glDeleteBuffers(1, &m.ebo);
  // A cleared vao is what marks the slot as free.
  m = {};
  freeMeshes_.push_back(h);
}

namespace {
constexpr GLenum kScratchUnit = 15;  // GL 3.3 gives every stage at least 16 units
}  // namespace

// Null pixels reserve storage without content, as for a texture to be drawn into. Mipmaps are made
// only for byte formats with pixels.
Handle GLDevice::createTexture(const TextureDesc& d, const std::uint8_t* pixels) {
  GLuint t = 0;
  glGenTextures(1, &t);
  // On a unit no draw samples: a texture made between two setTexture calls must not unbind
  // the one bound before it.
  glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, t);
  const bool rgb = d.format == TextureFormat::RGB8, floats = d.format == TextureFormat::RGBA32F;
  if (floats)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, d.width, d.height, 0, GL_RGBA, GL_FLOAT, pixels);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, d.width, d.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const bool mips = d.mipmaps && pixels && !floats;
  if (mips) glGenerateMipmap(GL_TEXTURE_2D);
  GLint mag = d.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
  // Without mipmaps the minifying filter must be a plain one: a mipmap filter would make GL treat
  // the texture as incomplete.
  GLint min = mag;
  if (mips)
    min = d.filter == FilterMode::Point      ? GL_NEAREST_MIPMAP_NEAREST
          : d.filter == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                             : GL_LINEAR_MIPMAP_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(d.wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(d.wrap));
  int top = 0;
  if (mips) {
    // The last mip level, 1 pixel in size: 300 by 200 gives floor(log2 300) = 8. The base level is
    // held to it, so a high limit still leaves a level to sample.
    top = static_cast<int>(std::floor(std::log2(std::max(d.width, d.height))));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::min(mipLimit_, top));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  const Handle h = put(textures_, freeTextures_, static_cast<unsigned>(t));
  // Remembered by handle so that setTextureMipLimit can find the texture and its last level.
  if (mips) mipmapped_[h] = top;
  return h;
}

// Applies the limit to the mipmapped textures that exist; createTexture reads mipLimit_ for later
// ones. With a limit of 3, a 2 by 2 texture, whose last level is 1, uses level 1.
void GLDevice::setTextureMipLimit(int levels) {
  if (levels == mipLimit_) return;
  mipLimit_ = levels;
  for (const auto& [h, top] : mipmapped_) {
    glBindTexture(GL_TEXTURE_2D, textures_[h]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::min(levels, top));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void GLDevice::destroyTexture(Handle h) {
  if (h == 0 || h >= textures_.size() || !textures_[h]) return;
  glDeleteTextures(1, &textures_[h]);
  textures_[h] = 0;
  // The handle may be reused by a texture without mipmaps, so its old entry has to go.
  mipmapped_.erase(h);
  freeTextures_.push_back(h);
}

// Draws into level 0 of an existing color texture, which stays the caller's: destroyTarget deletes
// only the frame buffer and its depth buffer. Returns 0 when GL finds the combination incomplete.
Handle GLDevice::createTarget(Handle color, int width, int height, bool depth) {
  Target t;
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  if (color < textures_.size())
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[color], 0);
  if (depth) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // No target stays bound, so bindTarget has to follow before drawing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &t.fbo);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    return 0;
  }
  return put(targets_, freeTargets_, t);
}

void GLDevice::destroyTarget(Handle h) {
  if (h == 0 || h >= targets_.size() || !targets_[h].fbo) return;
  Target& t = targets_[h];
  glDeleteFramebuffers(1, &t.fbo);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  t = {};
  freeTargets_.push_back(h);
}

// The size matters only for the surface, which resizes to it; a target keeps the size it was made
// with.
void GLDevice::bindTarget(Handle target, int width, int height) {
  if (target == 0 || target >= targets_.size())
    surface_->bind(width, height);
  else
    glBindFramebuffer(GL_FRAMEBUFFER, targets_[target].fbo);
}

// The scissor box is set along with the viewport but takes effect only in clear, which turns the
// test on.
void GLDevice::setViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
  glScissor(x, y, width, height);
}

// rgba is read only when color is true.
void GLDevice::clear(bool color, const float rgba[4], bool depth) {
  if (!color && !depth) return;
  GLbitfield bits = 0;
  if (color) {
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    // GL clears obey the write masks, so both masks are opened before clearing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    glDepthMask(GL_TRUE);
    // Keeps the mirror true to GL; otherwise a following setState with zwrite on could send a
    // needless call, and one with zwrite off could be skipped.
    state_.zwrite = true;
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  // Clears stay inside the viewport, as the camera's rectangle asks.
  glEnable(GL_SCISSOR_TEST);
  glClear(bits);
  glDisable(GL_SCISSOR_TEST);
}

// Compiles, links and lists the active uniforms. On failure it returns 0 with error set and leaves
// uniforms as they were.
Handle GLDevice::createProgram(const std::string& vertex, const std::string& fragment, std::string& error,
                               std::vector<UniformInfo>& uniforms) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  // Skinned variants read the first two streams under their own names (see _prelude.glsl).
  const char* attributes[] = {"vm_Vertex", "vm_Normal", "vm_UV", "vm_Color", "vm_BoneIndex", "vm_BoneWeight"};
  // Locations take effect at link time, so they are bound before it, and they must match those
  // createMesh uses. GL ignores names the shaders do not have.
  for (GLuint i = 0; i < 6; ++i) glBindAttribLocation(p, i, attributes[i]);
  glBindAttribLocation(p, 0, "vm_VertexIn");
  glBindAttribLocation(p, 1, "vm_NormalIn");
  glBindAttribLocation(p, 7, "vm_UV2");
  glLinkProgram(p);
  // GL keeps attached shaders until the program goes, so they can be marked for deletion now,
  // whether or not the link succeeded.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = "link: " + infoLog(p, true);
    glDeleteProgram(p);
    return 0;
  }
  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  uniforms.clear();
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p, static_cast<GLuint>(i), sizeof name, &len, &size, &type, name);
    std::string n(name, static_cast<std::size_t>(len));
    // GL reports an array by its first element: "rows[0]" is listed as "rows", with the number of
    // elements in count.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
    UniformInfo u;
    // Members of uniform blocks have location -1, which setFloats and setTexture skip.
    u.location = glGetUniformLocation(p, name);
    u.type = uniformType(type);
    u.count = size;
    u.name = std::move(n);
    uniforms.push_back(std::move(u));
  }
  return put(programs_, freePrograms_, static_cast<unsigned>(p));
}

void GLDevice::destroyProgram(Handle h) {
  if (h == 0 || h >= programs_.size() || !programs_[h]) return;
  // Forgotten so that useProgram does not take a new program with the same GL name for the current
  // one.
  if (currentProgram_ == programs_[h]) currentProgram_ = 0;
  glDeleteProgram(programs_[h]);
  programs_[h] = 0;
  freePrograms_.push_back(h);
}

// An out of range or destroyed handle selects program 0, that is, none.
void GLDevice::useProgram(Handle h) {
  unsigned p = h < programs_.size() ? programs_[h] : 0;
  if (p == currentProgram_) return;
  glUseProgram(p);
  currentProgram_ = p;
}

// Sends only what differs from the last state. Until stateKnown_ is set nothing is assumed about
// GL, so the first call sends everything.
void GLDevice::setState(const PipelineState& s) {
  if (stateKnown_ && s == state_) return;
  if (!stateKnown_ || s.zwrite != state_.zwrite) glDepthMask(s.zwrite ? GL_TRUE : GL_FALSE);
  if (!stateKnown_ || s.ztest != state_.ztest) {
    if (s.ztest == ZTest::Always) {
      glDisable(GL_DEPTH_TEST);
    } else {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(s.ztest == ZTest::Less ? GL_LESS : GL_LEQUAL);
    }
  }
  if (!stateKnown_ || s.cull != state_.cull) {
    if (s.cull == CullFace::Off) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(s.cull == CullFace::Back ? GL_BACK : GL_FRONT);
    }
  }
  if (!stateKnown_ || s.blend != state_.blend) {
    if (s.blend == BlendMode::Off) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      if (s.blend == BlendMode::Alpha)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
  }
  // Front faces wind clockwise as the engine sees them (left-handed, +Z into the screen).
  if (!stateKnown_) glFrontFace(GL_CW);
  state_ = s;
  stateKnown_ = true;
}

// Writes to the program in use. count is in elements, not floats: three Vec4 take 12 floats and a
// count of 3.
void GLDevice::setFloats(int location, UniformType type, const float* v, int count) {
  if (location < 0) return;
  switch (type) {
    case UniformType::Float: glUniform1fv(location, count, v); break;
    case UniformType::Vec2: glUniform2fv(location, count, v); break;
    case UniformType::Vec3: glUniform3fv(location, count, v); break;
    case UniformType::Vec4: glUniform4fv(location, count, v); break;
    // Not transposed, so v holds each matrix column by column, 16 floats apiece.
    case UniformType::Mat4: glUniformMatrix4fv(location, count, GL_FALSE, v); break;
    default: break;
  }
}

// Units must stay below kScratchUnit, which createTexture and copyToTexture leave unbound. An out
// of range handle binds no texture.
void GLDevice::setTexture(int location, int unit, Handle texture) {
  if (location < 0) return;
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture < textures_.size() ? textures_[texture] : 0);
  glUniform1i(location, unit);
}

void GLDevice::drawMesh(Handle h, int firstIndex, int indexCount) {
  if (h == 0 || h >= meshes_.size() || !meshes_[h].vao || indexCount <= 0) return;
  glBindVertexArray(meshes_[h].vao);
  // With a buffer of indices bound, the pointer argument is a byte offset: firstIndex 6 starts at
  // byte 24.
  glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(static_cast<std::size_t>(firstIndex) * sizeof(std::uint32_t)));
}

void GLDevice::drawFullscreen() { drawMesh(fullscreen_, 0, 6); }

// Reads from the frame buffer now bound, with x and y at the lower left. Negative sizes become 0,
// and an empty area returns before GL is asked.
Pixels GLDevice::readPixels(int x, int y, int width, int height) {
  Pixels p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  p.rgba.assign(static_cast<std::size_t>(p.width) * p.height * 4, 0);
  if (p.rgba.empty()) return p;
  glReadPixels(x, y, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  return p;
}

// Copies from the frame buffer now bound, at x, y, into level 0 of the texture at dx, dy. The
// scratch unit keeps the bindings made by setTexture intact.
void GLDevice::copyToTexture(Handle texture, int dx, int dy, int x, int y, int width, int height) {
  if (texture == 0 || texture >= textures_.size()) return;
  glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, textures_[texture]);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, dx, dy, x, y, width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The surface shows the frame first; the flush then hands GL the commands still queued, without
// waiting for them to finish.
void GLDevice::present() {
  surface_->present();
  glFlush();
}

}  // namespace engine::render
