// demogen: the demo bundle's assets, made from nothing but arithmetic.
//
//   demogen DIR
//
// writes into DIR the tour's models and images:
//   torus.obj, ball.obj     a torus and a sphere with texture coordinates
//   hoop.obj                the torus with fewer faces
//   pool.obj                a flat square grid facing up (water and waves)
//   court.obj               a floor with four pillars and a lintel (to be baked)
//   marble.png, aqua.png   a veined stone and a rippled blue
//   neon.png                a glow map: bright bands on black
//   CUBEMAP_<face>.png      the environment cube map (right left top bottom back front)
//   sky_<face>.png          the same sky as six skybox faces, full brightness
//   spark.png               a soft round particle sprite
//   flare_sun.png, flare_ring.png   flare sprites: a rayed glow and a ring
// Faces are counter-clockwise seen from outside (from above for the grid).
#include <FreeImage.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const float kPi = 3.14159265358979f;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Lattice hash for the marble's value noise.
float Hash(int x, int y) {
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xFFFF) / 65535.0f;
}

// Noise that wraps every `period` lattice cells, so the texture tiles.
float TiledNoise(float x, float y, int period) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto h = [&](int i, int j) {
        return Hash(((i % period) + period) % period, ((j % period) + period) % period);
    };
    const float a = h(ix, iy), b = h(ix + 1, iy), c = h(ix, iy + 1), d = h(ix + 1, iy + 1);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

template <class Colour>
bool WriteImage(const std::string& path, int size, Colour colour) {
    FIBITMAP* bmp = FreeImage_Allocate(size, size, 24);
    if (!bmp) return false;
    for (int y = 0; y < size; y++) {
        BYTE* row = FreeImage_GetScanLine(bmp, y);
        for (int x = 0; x < size; x++) {
            float rgb[3];
            colour((x + 0.5f) / size, (y + 0.5f) / size, rgb);
            row[3 * x + FI_RGBA_RED] = BYTE(Clamp01(rgb[0]) * 255 + 0.5f);
            row[3 * x + FI_RGBA_GREEN] = BYTE(Clamp01(rgb[1]) * 255 + 0.5f);
            row[3 * x + FI_RGBA_BLUE] = BYTE(Clamp01(rgb[2]) * 255 + 0.5f);
        }
    }
    const bool ok = FreeImage_Save(FIF_PNG, bmp, path.c_str(), 0);
    FreeImage_Unload(bmp);
    return ok;
}

bool WriteTorus(const std::string& path, float major, float minor, int rings, int sides) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# torus, %d x %d\n", rings, sides);
    for (int i = 0; i <= rings; i++) {
        const float u = 2 * kPi * i / rings;
        for (int j = 0; j <= sides; j++) {
            const float v = 2 * kPi * j / sides;
            const float r = major + minor * std::cos(v);
            std::fprintf(f, "v %.6f %.6f %.6f\n", r * std::cos(u), minor * std::sin(v), -r * std::sin(u));
        }
    }
    for (int i = 0; i <= rings; i++)
        for (int j = 0; j <= sides; j++)
            std::fprintf(f, "vt %.6f %.6f\n", 3.0f * i / rings, float(j) / sides);
    for (int i = 0; i < rings; i++) {
        for (int j = 0; j < sides; j++) {
            const int a = i * (sides + 1) + j + 1, b = a + 1, c = a + sides + 1, d = c + 1;
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, c, c, d, d);
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, d, d, b, b);
        }
    }
    return std::fclose(f) == 0;
}

bool WriteSphere(const std::string& path, float radius, int rings, int segments) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# sphere, %d x %d\n", rings, segments);
    for (int i = 0; i <= rings; i++) {
        const float a = kPi * i / rings;  // from the top
        for (int j = 0; j <= segments; j++) {
            const float b = 2 * kPi * j / segments;
            std::fprintf(f, "v %.6f %.6f %.6f\n", radius * std::sin(a) * std::cos(b), radius * std::cos(a),
                         -radius * std::sin(a) * std::sin(b));
        }
    }
    for (int i = 0; i <= rings; i++)
        for (int j = 0; j <= segments; j++)
            std::fprintf(f, "vt %.6f %.6f\n", 2.0f * j / segments, 1.0f - float(i) / rings);
    for (int i = 0; i < rings; i++) {
        for (int j = 0; j < segments; j++) {
            const int a = i * (segments + 1) + j + 1, b = a + 1, c = a + segments + 1, d = c + 1;
            if (i != 0) std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, c, c, b, b);
            if (i != rings - 1) std::fprintf(f, "f %d/%d %d/%d %d/%d\n", b, b, c, c, d, d);
        }
    }
    return std::fclose(f) == 0;
}

// An n x n grid of the given side in the plane y = 0, row by row from +z to -z.
bool WriteGrid(const std::string& path, float side, int n, float repeat) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# grid, %d x %d vertices\n", n, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            std::fprintf(f, "v %.6f 0 %.6f\n", side * (float(c) / (n - 1) - 0.5f),
                         side * (0.5f - float(r) / (n - 1)));
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            std::fprintf(f, "vt %.6f %.6f\n", repeat * c / (n - 1), repeat * r / (n - 1));
    for (int r = 0; r + 1 < n; r++) {
        for (int c = 0; c + 1 < n; c++) {
            const int a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, b, b, d, d);
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", b, b, e, e, d, d);
        }
    }
    return std::fclose(f) == 0;
}

// Fractal value noise in 0..1 that tiles on the unit square.
float Fbm(float u, float v, int octaves, int base) {
    float n = 0, amp = 0.5f;
    int freq = base;
    for (int o = 0; o < octaves; o++, amp *= 0.5f, freq *= 2) n += amp * TiledNoise(u * freq, v * freq, freq);
    return n;
}

// A court for the baker: a 24 x 24 floor of 8 x 8 squares and four pillars
// with a lintel across the back pair, one mesh (one face group), no texture.
bool WriteCourt(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# court: floor, pillars and a lintel\n");
    int count = 0;
    std::string faces;
    auto vertex = [&](float x, float y, float z) {
        std::fprintf(f, "v %.3f %.3f %.3f\n", x, y, z);
        return ++count;
    };
    auto quad = [&](int a, int b, int c, int d) {
        char line[96];
        std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
        faces += line;
    };
    const int n = 9;
    const int first = count + 1;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) vertex(-12 + 3.0f * c, 0, 12 - 3.0f * r);
    for (int r = 0; r + 1 < n; r++)
        for (int c = 0; c + 1 < n; c++) {
            const int a = first + r * n + c;
            quad(a, a + 1, a + n + 1, a + n);
        }
    // A box without its bottom, faces outwards.
    auto box = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        const int a = vertex(x0, y0, z1), b = vertex(x1, y0, z1), c = vertex(x1, y0, z0),
                  d = vertex(x0, y0, z0);
        const int e = vertex(x0, y1, z1), g = vertex(x1, y1, z1), h = vertex(x1, y1, z0),
                  k = vertex(x0, y1, z0);
        quad(e, g, h, k);  // top
        quad(a, b, g, e);  // +z
        quad(c, d, k, h);  // -z
        quad(b, c, h, g);  // +x
        quad(d, a, e, k);  // -x
    };
    for (float x : {-6.0f, 6.0f})
        for (float z : {-6.0f, 6.0f}) box(x - 1, 0, z - 1, x + 1, 7, z + 1);
    box(-7.5f, 7, -7.5f, 7.5f, 8.5f, -4.5f);
    std::fputs(faces.c_str(), f);
    return std::fclose(f) == 0;
}

// The environment seen along direction (x, y, z): sky, horizon glow, ground.
void Environment(float x, float y, float z, float tint, float* rgb) {
    const float l = std::sqrt(x * x + y * y + z * z);
    const float h = y / l;
    if (h >= 0) {
        const float t = std::pow(h, 0.6f);
        rgb[0] = 0.95f - 0.75f * t + 0.05f * tint;
        rgb[1] = 0.75f - 0.35f * t;
        rgb[2] = 0.55f + 0.4f * t - 0.05f * tint;
        // A bright sun above the back side.
        const float s = (x * 0.3f + y * 0.6f + z * 0.74f) / l;
        if (s > 0.97f) rgb[0] = rgb[1] = rgb[2] = 1;
    } else {
        const float t = std::pow(-h, 0.5f);
        const float checker = (int(std::floor(x / -y * 2 + 100)) + int(std::floor(z / -y * 2 + 100))) & 1;
        const float g = 0.35f - 0.25f * t + 0.06f * checker;
        rgb[0] = g + 0.05f;
        rgb[1] = g;
        rgb[2] = g - 0.04f;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demogen DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    FreeImage_Initialise(FALSE);
    bool ok = WriteTorus(dir + "torus.obj", 1.6f, 0.65f, 96, 48);
    ok = ok && WriteImage(dir + "marble.png", 256, [](float u, float v, float* rgb) {
             const float n = Fbm(u, v, 5, 4);
             const float vein = std::pow(std::fabs(std::sin((u + n * 0.9f) * 2 * kPi * 2)), 0.35f);
             rgb[0] = 0.10f + 0.42f * vein;
             rgb[1] = 0.07f + 0.30f * vein;
             rgb[2] = 0.06f + 0.20f * vein;
         });
    // Face directions for texture (s, t) in 0..1, as the cube map addresses them.
    struct Face {
        const char* name;
        float tint;
    };
    const Face faces[6] = {{"right", 1},  {"left", -1},   {"top", 0},
                           {"bottom", 0}, {"back", 0.5f}, {"front", -0.5f}};
    for (int k = 0; k < 6 && ok; k++) {
        ok = WriteImage(dir + "CUBEMAP_" + faces[k].name + ".png", 128, [&](float s, float t, float* rgb) {
            const float a = 2 * s - 1, b = 2 * t - 1;
            float x = 0, y = 0, z = 0;
            switch (k) {
                case 0: x = 1, y = b, z = -a; break;
                case 1: x = -1, y = b, z = a; break;
                case 2: x = a, y = 1, z = -b; break;
                case 3: x = a, y = -1, z = b; break;
                case 4: x = a, y = b, z = 1; break;
                default: x = -a, y = b, z = -1; break;
            }
            Environment(x, y, z, faces[k].tint, rgb);
            // The map is added to the lit texture: keep it a reflection, not a light.
            for (int c = 0; c < 3; c++) rgb[c] *= 0.55f;
        });
    }
    // Skybox faces, as the skybox lays them out: (s, t) to a direction.
    for (int k = 0; k < 6 && ok; k++) {
        ok = WriteImage(dir + "sky_" + faces[k].name + ".png", 256, [&](float s, float t, float* rgb) {
            const float a = 2 * s - 1, b = 2 * t - 1;
            float x = 0, y = 0, z = 0;
            switch (k) {
                case 0: x = 1, y = b, z = a; break;
                case 1: x = -1, y = b, z = -a; break;
                case 2: x = a, y = 1, z = b; break;
                case 3: x = a, y = -1, z = -b; break;
                case 4: x = -a, y = b, z = 1; break;
                default: x = a, y = b, z = -1; break;
            }
            Environment(x, y, z, 0, rgb);
        });
    }
    ok = ok && WriteTorus(dir + "hoop.obj", 1.6f, 0.65f, 48, 24);
    ok = ok && WriteSphere(dir + "ball.obj", 1.0f, 24, 36);
    ok = ok && WriteGrid(dir + "pool.obj", 120.0f, 40, 2.0f);
    ok = ok && WriteCourt(dir + "court.obj");
    ok = ok && WriteImage(dir + "aqua.png", 256, [](float u, float v, float* rgb) {
             const float n = Fbm(u, v, 4, 4);
             const float caustic = std::pow(1 - std::fabs(2 * Fbm(u + 0.3f, v, 3, 8) - 1), 6.0f);
             rgb[0] = 0.10f + 0.10f * n + 0.15f * caustic;
             rgb[1] = 0.35f + 0.15f * n + 0.20f * caustic;
             rgb[2] = 0.60f + 0.15f * n + 0.15f * caustic;
         });
    // Glow map: neon bands around the torus's tube, black between them.
    ok = ok && WriteImage(dir + "neon.png", 128, [](float u, float v, float* rgb) {
             const float band = std::pow(std::fabs(std::cos(u * kPi * 8)), 24.0f);
             const float hue = u * 2;
             rgb[0] = band * (0.6f + 0.4f * std::cos(2 * kPi * hue));
             rgb[1] = band * (0.6f + 0.4f * std::cos(2 * kPi * (hue - 0.33f)));
             rgb[2] = band * (0.6f + 0.4f * std::cos(2 * kPi * (hue - 0.67f)));
         });
    // Sprites fade to black at their rims: they are added to the picture.
    ok = ok && WriteImage(dir + "spark.png", 64, [](float u, float v, float* rgb) {
             const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
             const float g = std::pow(Clamp01(1 - d), 2.0f);
             rgb[0] = g;
             rgb[1] = g * 0.9f;
             rgb[2] = g * 0.7f;
         });
    ok = ok && WriteImage(dir + "flare_sun.png", 128, [](float u, float v, float* rgb) {
             const float x = 2 * u - 1, y = 2 * v - 1, d = std::sqrt(x * x + y * y);
             const float core = std::pow(Clamp01(1 - d), 3.0f);
             const float rays =
                 std::pow(std::fabs(std::cos(std::atan2(y, x) * 3)), 40.0f) * Clamp01(1 - d) * 0.6f;
             const float g = Clamp01(core + rays);
             rgb[0] = g;
             rgb[1] = g * 0.92f;
             rgb[2] = g * 0.8f;
         });
    ok = ok && WriteImage(dir + "flare_ring.png", 128, [](float u, float v, float* rgb) {
             const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2;
             const float g = std::exp(-std::pow((d - 0.8f) / 0.08f, 2.0f)) * 0.8f;
             rgb[0] = g * 0.7f;
             rgb[1] = g * 0.9f;
             rgb[2] = g;
         });
    FreeImage_DeInitialise();
    if (!ok) {
        std::fprintf(stderr, "demogen: cannot write the assets into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
