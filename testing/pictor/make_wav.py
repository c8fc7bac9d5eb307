#!/usr/bin/env python3
"""Writes a short 16-bit mono 44.1 kHz tone as a WAV file: test media made by
the build (it becomes a resource of a test program)."""
import math
import struct
import sys
import wave

path, seconds = sys.argv[1], float(sys.argv[2])
rate = 44100
frames = int(rate * seconds)
with wave.open(path, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                           for i in range(frames)))
