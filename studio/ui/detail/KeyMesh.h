#pragma once

#include <array>
#include <vector>

namespace tavrelstudio::keymesh
{
// One vertex of the 3-D keyboard: position, normal, colour and group (1..88 =
// the piano key of that index, note 21 + group - 1). 10 floats, 40 bytes.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float r, g, b;
    float group;
};
static_assert(sizeof(Vertex) == 40, "a vertex is 10 floats");

constexpr int keyCount = 88;
constexpr int firstNote = 21;
constexpr int verticesPerKey = 132; // 44 triangles
constexpr int keyVertexCount = keyCount * verticesPerKey;

constexpr float whiteWidth = 0.0259f, whitePitch = 0.0269f;
constexpr float whiteFront = -0.997f, whiteBack = -0.587f, whiteBottom = 0.966f, whiteTop = 1.004f;
constexpr float blackWidth = 0.0159f;
constexpr float blackFront = -0.816f, blackBack = -0.590f, blackBottom = 1.000f, blackTop = 1.044f;
constexpr float pivotY = -0.59f, pivotZ = 0.99f;

bool isBlack(int midiNote) noexcept;
// The x centre of a key (index 0 = note 21).
float keyCentreX(int keyIndex) noexcept;

// Every key vertex (groups 1 to 88, triangles), built once.
const std::vector<Vertex>& keyVertices();
} // namespace tavrelstudio::keymesh
