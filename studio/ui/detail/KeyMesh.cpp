#include "studio/ui/detail/KeyMesh.h"

#include <cmath>

namespace tavrelstudio::keymesh
{
namespace
{
struct V3
{
    float x, y, z;
};

V3 sub(V3 a, V3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
V3 cross(V3 a, V3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
V3 normalised(V3 a)
{
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0.0f ? V3 { a.x / l, a.y / l, a.z / l } : V3 { 0.0f, 0.0f, 1.0f };
}
V3 lerp(V3 a, V3 b, float t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t };
}

struct KeyBuilder
{
    std::vector<Vertex>& out;
    float r, g, b, group;
    V3 centre;

    // Normals point away from the key's centre whatever the winding.
    void triangle(V3 a, V3 b2, V3 c)
    {
        auto n = normalised(cross(sub(b2, a), sub(c, a)));
        const V3 mid { (a.x + b2.x + c.x) / 3.0f, (a.y + b2.y + c.y) / 3.0f, (a.z + b2.z + c.z) / 3.0f };
        const auto out2 = sub(mid, centre);
        if (n.x * out2.x + n.y * out2.y + n.z * out2.z < 0.0f)
            n = { -n.x, -n.y, -n.z };
        for (auto p : { a, b2, c })
            out.push_back({ p.x, p.y, p.z, n.x, n.y, n.z, r, g, b, group });
    }
    // A quad a-b-c-d wound counter-clockwise seen from outside.
    void quad(V3 a, V3 b2, V3 c, V3 d)
    {
        triangle(a, b2, c);
        triangle(a, c, d);
    }
    // A quad split into n strips along a->b (and d->c).
    void strips(V3 a, V3 b2, V3 c, V3 d, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float t0 = (float) i / (float) n, t1 = (float) (i + 1) / (float) n;
            quad(lerp(a, b2, t0), lerp(a, b2, t1), lerp(d, c, t1), lerp(d, c, t0));
        }
    }
};

// A box with bevelled top edges: top face (a 2 x 4 grid, 16 triangles), four bevels (8), sides (front 3 strips, the
// others 2; 18) and the bottom (2): 44 triangles, 132 vertices.
void addKey(std::vector<Vertex>& out, float cx, float w, float y0, float y1, float z0, float z1, float r, float g,
            float b, float group)
{
    KeyBuilder k { out, r, g, b, group, { cx, (y0 + y1) / 2.0f, (z0 + z1) / 2.0f } };
    const float x0 = cx - w / 2.0f, x1 = cx + w / 2.0f;
    const float bevel = std::min(w * 0.12f, 0.0025f);
    const float zt = z1 - bevel;
    // Outer rectangle at zt, inner rectangle on the top face at z1.
    const V3 o00 { x0, y0, zt }, o10 { x1, y0, zt }, o11 { x1, y1, zt }, o01 { x0, y1, zt };
    const V3 i00 { x0 + bevel, y0 + bevel, z1 }, i10 { x1 - bevel, y0 + bevel, z1 }, i11 { x1 - bevel, y1 - bevel, z1 },
        i01 { x0 + bevel, y1 - bevel, z1 };
    const V3 b00 { x0, y0, z0 }, b10 { x1, y0, z0 }, b11 { x1, y1, z0 }, b01 { x0, y1, z0 };

    // Top face: 2 columns x 4 rows.
    const V3 im0 = lerp(i00, i10, 0.5f), im1 = lerp(i01, i11, 0.5f);
    k.strips(i00, i01, im1, im0, 4);
    k.strips(im0, im1, i11, i10, 4);
    // Bevels.
    k.quad(o00, o10, i10, i00); // front
    k.quad(o10, o11, i11, i10); // right
    k.quad(o11, o01, i01, i11); // back
    k.quad(o01, o00, i00, i01); // left
    // Sides.
    k.strips(b00, b10, o10, o00, 3); // front
    k.strips(b10, b11, o11, o10, 2); // right
    k.strips(b11, b01, o01, o11, 2); // back
    k.strips(b01, b00, o00, o01, 2); // left
    // Bottom.
    k.quad(b00, b01, b11, b10);
}

int whiteIndexBefore(int note) noexcept
{
    // Number of white keys from note 21 up to and excluding `note`.
    int n = 0;
    for (int m = firstNote; m < note; ++m)
        if (!isBlack(m))
            ++n;
    return n;
}
} // namespace

bool isBlack(int midiNote) noexcept
{
    switch (((midiNote % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

float keyCentreX(int keyIndex) noexcept
{
    const int note = firstNote + keyIndex;
    const float firstWhite = -51.0f * whitePitch / 2.0f;
    const int whites = whiteIndexBefore(note);
    if (!isBlack(note))
        return firstWhite + (float) whites * whitePitch;
    // A black key sits on the boundary between its two white neighbours.
    return firstWhite + ((float) whites - 0.5f) * whitePitch;
}

const std::vector<Vertex>& keyVertices()
{
    static const std::vector<Vertex> vertices = [] {
        std::vector<Vertex> v;
        v.reserve((size_t) keyVertexCount);
        for (int k = 0; k < keyCount; ++k)
        {
            const float group = (float) (k + 1);
            if (isBlack(firstNote + k))
                addKey(v, keyCentreX(k), blackWidth, blackFront, blackBack, blackBottom, blackTop, 0.007f, 0.009f,
                       0.012f, group);
            else
                addKey(v, keyCentreX(k), whiteWidth, whiteFront, whiteBack, whiteBottom, whiteTop, 0.86f, 0.83f, 0.73f,
                       group);
        }
        return v;
    }();
    return vertices;
}
} // namespace tavrelstudio::keymesh
