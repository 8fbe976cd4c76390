// Photo-like pictures generated for the codec benchmarks: a landscape, a
// still life and foliage with sensor grain, and a soft matte for alpha.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zynbench {

// Deterministic per (x, y, seed): mixes the three into 32 bits with wrapping unsigned arithmetic
// and keeps the low 24 bits, so the result runs from 0 to 1 with both ends reachable.
inline float Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0xFFFFFF);
}

// Smooth value noise, 0..1.
inline float ValueNoise(float x, float y, uint32_t seed)
{
    const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    // Smoothstep weights 3f² − 2f³ have zero slope at the cell edges, which hides the lattice; fx
    // = 0.5 still gives 0.5.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    // Bilinear blend of the four corner hashes, so the result stays inside their range of 0..1.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal noise with the 1/f falloff of natural scenes, about 0..1.
inline float Fractal(float x, float y, uint32_t octaves, float persistence, uint32_t seed)
{
    // Dividing by the summed amplitudes keeps the result in 0..1. For example, persistence 0.5
    // over 4 octaves gives amplitudes 1, 0.5, 0.25 and 0.125, so norm is 1.875.
    float sum = 0, amplitude = 1, norm = 0;
    for (uint32_t o = 0; o < octaves; ++o) {
        // Each octave shifts the seed by 101 so its lattice values differ from the previous
        // octave's.
        sum += amplitude * ValueNoise(x, y, seed + o * 101);
        norm += amplitude;
        amplitude *= persistence;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

// Sensor grain: a little noise on every pixel, as every photo has.
inline float Grain(uint32_t x, uint32_t y, uint32_t c, float amount)
{
    // Two hashes summed minus 1 give −amount..+amount, centred on 0; each channel c gets its own
    // seeds.
    return (Hash(int32_t(x), int32_t(y), 77 + c) + Hash(int32_t(x), int32_t(y), 91 + c) - 1.0f) * amount;
}

inline uint8_t Byte(float v)
{
    // Adding 0.5 before truncating rounds to the nearest byte after clamping: 254.6 gives 255, and
    // −3 gives 0.
    return uint8_t(std::fmin(255.0f, std::fmax(0.0f, v + 0.5f)));
}

// A landscape: sky with clouds, hills with textured ground, a shaded valley.
inline void Landscape(uint32_t x, uint32_t y, uint32_t size, float rgb[3])
{
    const float u = float(x) / float(size), v = float(y) / float(size);
    // The horizon row fraction lies between 0.32 and 0.44; v grows downwards, so rows above it are
    // sky.
    const float horizon = 0.42f + 0.12f * Fractal(u * 3, 0.5f, 4, 0.5f, 3) - 0.1f;
    if (v < horizon) {
        // Only fractal values above 0.45 make cloud; fmin below caps the blend towards 245 at full
        // cover.
        const float cloud = std::fmax(0.0f, Fractal(u * 4, v * 8, 6, 0.55f, 11) - 0.45f) * 2.2f;
        const float sky[3] = {90 + 80 * v, 140 + 70 * v, 230 - 20 * v};
        for (int c = 0; c < 3; ++c)
            rgb[c] = sky[c] + (245 - sky[c]) * std::fmin(1.0f, cloud);
        return;
    }
    const float ground = Fractal(u * 40, v * 40, 6, 0.6f, 21), shade = Fractal(u * 3, v * 3, 3, 0.5f, 31);
    // light ranges from 0.25 to 1.15, so channels can exceed 255; Byte clamps them later.
    const float light = 0.25f + 0.9f * shade * (0.6f + 0.4f * ground);
    const float grass[3] = {70 + 90 * ground, 110 + 80 * ground, 30 + 40 * ground};
    for (int c = 0; c < 3; ++c)
        rgb[c] = grass[c] * light;
}

// A still life: shaded spheres with highlights and shadows on a grained table.
inline void StillLife(uint32_t x, uint32_t y, uint32_t size, float rgb[3])
{
    const float u = float(x) / float(size), v = float(y) / float(size);
    const float wood = 0.5f + 0.5f * std::sin(u * 60 + 8 * Fractal(u * 4, v * 30, 5, 0.5f, 41));
    float colour[3] = {110 + 70 * wood, 70 + 40 * wood, 40 + 20 * wood};
    struct SBall {
        float X, Y, R, Colour[3];
    } balls[] = {{0.3f, 0.35f, 0.16f, {200, 40, 30}}, {0.65f, 0.3f, 0.12f, {60, 140, 210}},
                 {0.55f, 0.68f, 0.2f, {230, 200, 60}}, {0.2f, 0.75f, 0.1f, {90, 170, 80}}};
    for (const SBall& b : balls) {
        // Every shadow darkens the table before any ball is drawn, so a ball drawn over a shadow
        // replaces it.
        const float sx = u - b.X - 0.04f, sy = v - b.Y - 0.05f; // shadow, offset from the light
        if (sx * sx + sy * sy < b.R * b.R)
            for (float& c : colour)
                c *= 0.35f;
    }
    // Balls later in the array overwrite earlier ones where they overlap.
    for (const SBall& b : balls) {
        const float dx = (u - b.X) / b.R, dy = (v - b.Y) / b.R, d2 = dx * dx + dy * dy;
        if (d2 >= 1.0f)
            continue;
        const float nz = std::sqrt(1.0f - d2);
        // Diffuse and a sharp (power 40) highlight come from fixed light directions dotted with
        // the sphere normal (dx, dy, nz).
        const float lambert = std::fmax(0.0f, -0.5f * dx - 0.6f * dy + 0.62f * nz);
        const float specular = std::pow(std::fmax(0.0f, -0.3f * dx - 0.4f * dy + 0.87f * nz), 40.0f);
        for (int c = 0; c < 3; ++c)
            colour[c] = b.Colour[c] * (0.12f + 0.88f * lambert) + 255 * specular;
    }
    std::memcpy(rgb, colour, sizeof(colour));
}

// Foliage: dense high-frequency detail in greens, yellows and dark gaps.
inline void Foliage(uint32_t x, uint32_t y, uint32_t size, float rgb[3])
{
    const float u = float(x) / float(size), v = float(y) / float(size);
    const float leaves = Fractal(u * 24, v * 24, 6, 0.65f, 51), hue = Fractal(u * 5, v * 5, 3, 0.5f, 61);
    // Where leaf density is below 0.42 the pixel is darkened to a quarter, giving dark gaps.
    const float gap = leaves < 0.42f ? 0.25f : 1.0f;
    rgb[0] = (60 + 150 * hue * leaves) * gap;
    rgb[1] = (90 + 140 * leaves) * gap;
    rgb[2] = (20 + 60 * (1 - hue) * leaves) * gap;
}

// A soft matte (for BC3): a feathered shape with some texture inside.
inline float Matte(uint32_t x, uint32_t y, uint32_t size, uint32_t seed)
{
    const float u = float(x) / float(size) - 0.5f, v = float(y) / float(size) - 0.5f;
    const float edge = 0.33f + 0.08f * Fractal(std::atan2(v, u) * 2 + 4, 0.3f, 4, 0.5f, seed);
    const float r = std::sqrt(u * u + v * v);
    // The factor 25 feathers the edge over 0.04 of the size: r = edge gives 0, and r = edge − 0.04
    // gives full coverage.
    const float inside = std::fmin(1.0f, std::fmax(0.0f, (edge - r) * 25));
    return 255 * inside * (0.75f + 0.25f * Fractal(u * 20, v * 20, 4, 0.5f, seed + 7));
}

// Colour fills three unclamped channel values, roughly 0..255, for pixel (x, y) of a size × size
// picture.
struct SPicture {
    const char* Name;
    void (*Colour)(uint32_t, uint32_t, uint32_t, float[3]);
};

inline const SPicture kPictures[] = {{"landscape", Landscape}, {"still life", StillLife}, {"foliage", Foliage}};

inline std::vector<uint8_t> MakePicture(const SPicture& picture, uint32_t size, uint32_t seed)
{
    // Four bytes per pixel (RGBA); the size_t cast keeps size² from wrapping in 32 bits.
    std::vector<uint8_t> px(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            float rgb[3];
            picture.Colour(x, y, size, rgb);
            uint8_t* p = &px[(size_t(y) * size + x) * 4];
            for (uint32_t c = 0; c < 3; ++c)
                p[c] = Byte(rgb[c] + Grain(x, y, c, 5.0f));
            // Only alpha depends on seed: the colour functions and the grain take none.
            p[3] = Byte(Matte(x, y, size, seed) + Grain(x, y, 3, 3.0f));
        }
    return px;
}

} // namespace zynbench
