// Put before every stage of every shader. The engine sets the vm_ uniforms; the vertex
// streams arrive as vm_Vertex, vm_Normal, vm_UV and vm_Color (white when a mesh has none).
#version 330 core
uniform mat4 vm_ObjectToWorld;
uniform mat4 vm_MatrixV;
uniform mat4 vm_MatrixP;
uniform mat4 vm_MatrixVP;
uniform vec4 vm_CameraPos;         // world position of the camera
uniform vec4 vm_ProjectionParams;  // near, far, 1 / far, 0
uniform vec4 vm_LightDir;          // towards the main directional light (world)
uniform vec4 vm_LightColor;        // its colour times its intensity
uniform vec4 vm_AmbientColor;
uniform vec4 vm_PointLightPos[4];   // xyz, range
uniform vec4 vm_PointLightColor[4]; // colour times intensity; zero when unused
uniform sampler2D vm_Lightmap;     // the renderer's light map
uniform vec4 vm_LightmapST;        // its scale (xy) and offset (zw)
uniform float vm_LightmapMode;     // 0: none, 1: from vm_UV, 2: from vm_UV2
#vertex
in vec3 vm_Vertex;
in vec3 vm_Normal;
in vec2 vm_UV;
in vec4 vm_Color;
in vec2 vm_UV2;  // light-map coordinates (zero when a mesh has none)
vec4 vm_ObjectToClip(vec3 p) { return vm_MatrixVP * (vm_ObjectToWorld * vec4(p, 1.0)); }
#fragment
out vec4 vm_FragColor;
