// demogen: the demo bundle's assets, made from nothing but arithmetic.
//
//   demogen DIR
//
// writes into DIR: torus.obj (a torus with texture coordinates, faces
// counter-clockwise seen from outside), marble.png (a veined stone texture)
// and CUBEMAP_right/left/top/bottom/back/front.png (a sky above a warm
// horizon and a dark ground, each side tinted so that reflections show
// which way the model faces).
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
    auto h = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period); };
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
        for (int j = 0; j <= sides; j++) std::fprintf(f, "vt %.6f %.6f\n", 3.0f * i / rings, float(j) / sides);
    for (int i = 0; i < rings; i++) {
        for (int j = 0; j < sides; j++) {
            const int a = i * (sides + 1) + j + 1, b = a + 1, c = a + sides + 1, d = c + 1;
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, c, c, d, d);
            std::fprintf(f, "f %d/%d %d/%d %d/%d\n", a, a, d, d, b, b);
        }
    }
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
        float n = 0, amp = 0.5f, freq = 4;
        for (int o = 0; o < 5; o++, amp *= 0.5f, freq *= 2)
            n += amp * TiledNoise(u * freq, v * freq, int(freq));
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
    const Face faces[6] = {{"right", 1}, {"left", -1}, {"top", 0}, {"bottom", 0}, {"back", 0.5f}, {"front", -0.5f}};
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
    FreeImage_DeInitialise();
    if (!ok) {
        std::fprintf(stderr, "demogen: cannot write the assets into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
