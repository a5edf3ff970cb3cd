// Reader of oracle/resampler_golden.txt (written by oracle/resampler_oracle.py).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace oracle {

// The coefficients lie flat, row after row, so coefficient k of row r is at r * n + k. The numbers
// l, m and n come from the table's heading line, while both vectors take as many values as their
// own lines hold.
struct Table {
    std::string window;
    int l = 0, m = 0, n = 0;
    std::vector<double> coefficients;  // L rows of N
    std::vector<double> gains;
};

struct Golden {
    std::vector<Table> tables;
    std::vector<int16_t> input;  // interleaved stereo
    int inputFrames = 0;
    std::vector<float> output;   // interleaved stereo, L 160 M 147 N 48
    int outputFrames = 0;
    std::vector<float> chunky;   // the chunked converter's outputs, interleaved stereo
    int chunkyFrames = 0;
};

// The text holds the bits of an IEEE double in hex, so a value survives the file exactly, with no
// decimal rounding: "3ff0000000000000" gives 1.0. The memcpy reinterprets the bits without
// breaking aliasing rules.
inline double DoubleFromHex(const std::string& hex)
{
    const uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Same for four bytes: "3f800000" gives 1.0f. strtoul may return 64 bits, hence the cast before
// the copy.
inline float FloatFromHex(const std::string& hex)
{
    const uint32_t bits = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

inline std::filesystem::path GoldenPath()
{
    const std::filesystem::path relative = "src/sockets/tests/oracle/resampler_golden.txt";
    // The environment variable wins when set. Otherwise the path is built from this header's own
    // path as the compiler saw it.
    if (const char* root = std::getenv("TESSARO_SOURCE_DIR"))
        return std::filesystem::path(root) / relative;
    return std::filesystem::path(__FILE__).parent_path() / "oracle" / "resampler_golden.txt";
}

// The file is parsed once, on the first call, and later calls return the same object. If it can't
// be opened, the vectors stay empty and the frame counts zero.
inline const Golden& Load()
{
    static const Golden golden = [] {
        Golden g;
        std::ifstream file(GoldenPath());
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "table") {
                Table t;
                words >> t.window >> t.l >> t.m >> t.n;
                // Rows follow on lines of their own, so this loop advances the same file as the
                // outer loop and must consume exactly l lines.
                for (int r = 0; r < t.l; ++r) {
                    std::getline(file, line);
                    std::istringstream row(line);
                    std::string hex;
                    while (row >> hex)
                        t.coefficients.push_back(DoubleFromHex(hex));
                }
                std::getline(file, line);
                // Skips the six characters in front of the first gain; substr throws if the line
                // is shorter than that.
                std::istringstream gains(line.substr(6));
                std::string hex;
                while (gains >> hex)
                    t.gains.push_back(DoubleFromHex(hex));
                g.tables.push_back(std::move(t));
            } else if (kind == "input") {
                int channels = 0;
                words >> g.inputFrames >> channels;
                std::getline(file, line);
                std::istringstream values(line);
                int v;
                while (values >> v)
                    g.input.push_back(int16_t(v));
            } else if (kind == "output") {
                // Read only to step over them to the frame count.
                int l, m, n;
                words >> l >> m >> n >> g.outputFrames;
                std::getline(file, line);
                std::istringstream values(line);
                std::string hex;
                while (values >> hex)
                    g.output.push_back(FloatFromHex(hex));
            } else if (kind == "chunky") {
                int l, m, n;
                words >> l >> m >> n >> g.chunkyFrames;
                std::getline(file, line);
                std::istringstream values(line);
                std::string hex;
                while (values >> hex)
                    g.chunky.push_back(FloatFromHex(hex));
            }
        }
        return g;
    }();
    return golden;
}

}  // namespace oracle
