"""Judging a recorded tone: sox reads the recording, and every level or frequency is the median
of the values of its 100 ms blocks. A block the PipeWire graph drops now and then on a loaded
machine (a stretch of silence) moves one block's value, never the median; a wrong level, a wrong
frequency or silence moves them all."""
import math
import struct
import subprocess

RATE = 48000
BLOCK_SECONDS = 0.1


def read_channel(path, start, length, channel=1):
    """One channel of a recording between two times, as sox decodes it (floats at 48 kHz)."""
    raw = subprocess.run(["sox", path, "-t", "f32", "-r", str(RATE), "-c", "1", "-", "remix", str(channel),
                          "trim", str(start), str(length)], capture_output=True, timeout=60, check=True).stdout
    samples = struct.unpack(f"<{len(raw) // 4}f", raw[:len(raw) // 4 * 4])
    assert len(samples) >= 0.9 * RATE * length, f"{path}: {len(samples)} samples, expected {RATE * length:.0f}"
    return samples


def _median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def _blocks(samples):
    size = int(RATE * BLOCK_SECONDS)
    blocks = [samples[at:at + size] for at in range(0, len(samples) - size + 1, size)]
    assert blocks, f"{len(samples)} samples: not one block"
    return blocks


def _db(rms):
    return 20 * math.log10(rms) if rms > 0 else -200.0


def _tone_db(block, frequency):
    # One Hann-windowed DFT bin: a neighbouring tone, or the edge of a dropout, leaks little into it.
    n = len(block)
    step = 2 * math.pi * frequency / RATE
    re = im = weights = 0.0
    for i, x in enumerate(block):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * i / n)
        re += w * x * math.cos(step * i)
        im += w * x * math.sin(step * i)
        weights += w
    return _db(2 * math.hypot(re, im) / weights / math.sqrt(2))


def _rms_db(block):
    return _db(math.sqrt(sum(x * x for x in block) / len(block)))


def _frequency(block):
    # Rising zero crossings, placed between samples by interpolation; 0 for silence.
    crossings = [i - 1 + block[i - 1] / (block[i - 1] - block[i])
                 for i in range(1, len(block)) if block[i - 1] < 0 <= block[i]]
    if len(crossings) < 2 or crossings[-1] <= crossings[0]:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def tone_db(path, frequency, start=0.5, length=1.5, channel=1):
    """The level of one frequency (dBFS of a sine's RMS) as most blocks have it."""
    return _median(_tone_db(b, frequency) for b in _blocks(read_channel(path, start, length, channel)))


def level_and_frequency(path, start, length, channel=1):
    """The RMS level (dBFS) and the frequency as most blocks have them."""
    blocks = _blocks(read_channel(path, start, length, channel))
    return _median(_rms_db(b) for b in blocks), _median(_frequency(b) for b in blocks)


def tone_db_blocks(path, frequency, start=0.5, length=1.5, channel=1):
    """The level of one frequency in each 100 ms block, in order (a chopped tone shows here)."""
    return [_tone_db(b, frequency) for b in _blocks(read_channel(path, start, length, channel))]
