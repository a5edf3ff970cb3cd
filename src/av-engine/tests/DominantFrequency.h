// The strongest frequency of a mono float signal, found by numpy's FFT (Hann window) in an
// outside Python process: an independent judge of what the engine produced. -1 when the
// measurement could not run.
#pragma once

#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

inline double DominantFrequency(const std::vector<float>& samples, double rate, const std::string& name)
{
    const TestOutputFolder folder("tessaro-" + name);
    const std::string path = folder.file(name + ".f32");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    const std::string command = "/usr/bin/python3 -c 'import numpy as n,sys; x=n.fromfile(sys.argv[1],dtype=n.float32)"
                                "; s=abs(n.fft.rfft(x*n.hanning(len(x)))); "
                                "print(n.argmax(s)*float(sys.argv[2])/len(x))' " +
                                path + " " + std::to_string(rate);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char line[64] = {};
    const bool read = fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    return read ? std::atof(line) : -1;
}
