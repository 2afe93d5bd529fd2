#!/usr/bin/env python3
"""Writes sounds/sound_message_tone.pcm: the short chime played before a voice message.

Raw 16 kHz mono signed 16-bit little-endian samples, no header: two soft sine notes, a fifth
apart, each with a quick rise and a longer fall so that neither clicks. Run it from this
folder to make the file again; the output is the same every time.
"""

import math
import struct
import sys

RATE = 16000
NOTES = ((880.0, 0.075), (1318.5, 0.105))  # (frequency in Hz, seconds)
GAP = 0.012
PEAK = 0.30 * 32767
RISE = 0.006


def note(frequency, seconds):
    count = int(RATE * seconds)
    samples = []
    for n in range(count):
        t = n / RATE
        envelope = min(1.0, t / RISE) * math.exp(-3.0 * t / seconds)
        # A little of the octave above makes it sound less like a test tone.
        wave = math.sin(2 * math.pi * frequency * t) + 0.25 * math.sin(4 * math.pi * frequency * t)
        samples.append(int(round(PEAK * envelope * wave / 1.25)))
    return samples


def main():
    samples = []
    for index, (frequency, seconds) in enumerate(NOTES):
        if index:
            samples.extend([0] * int(RATE * GAP))
        samples.extend(note(frequency, seconds))
    out = sys.argv[1] if len(sys.argv) > 1 else "sounds/sound_message_tone.pcm"
    with open(out, "wb") as f:
        f.write(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main()
