#!/usr/bin/env python3
"""Batch mode streams: fed through a pipe that stays open, each result line arrives while
the input is still open, in the table and in the JSON form.

Usage: stream_test.py PROGRAM SCRATCH_DIR
"""
import os
import select
import shutil
import subprocess
import sys

PROG, WORK = os.path.abspath(sys.argv[1]), sys.argv[2]
# Only a guard against a hang: a result that never comes fails after this many seconds.
PATIENCE_S = 120
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
env = dict(os.environ, VELTRANE_REGISTRY=os.path.join(WORK, "registry"))
subprocess.run([PROG, "register"], env=env, check=True, stderr=subprocess.DEVNULL)

failures = []


def read_line(stream):
    """One line from stream, or None when none arrives in time."""
    data = b""
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([stream], [], [], PATIENCE_S)
        if not ready:
            return None
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            return None
        data += chunk
    return data.decode()


duplexes = [("a", "gcatgcaagtcagtcgatgc"), ("b", "acgttgcaagctacgttgca")]
for form, header in (("tsv", "id\tvalid"), ("json", None)):
    p = subprocess.Popen([PROG, "tm", "--batch", "-", "--format", form], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if header:
        line = read_line(p.stdout)
        if not (line or "").startswith(header):
            failures.append(f"{form}: header before any input, got {line!r}")
    for name, strand in duplexes:
        p.stdin.write(f"{name}\t{strand}\t{strand}\n".encode())
        p.stdin.flush()
        line = read_line(p.stdout)  # the input is still open
        expect = name + "\t1\t" if form == "tsv" else '{"id":"' + name + '","valid":1,'
        if not (line or "").startswith(expect):
            failures.append(f"{form}: result of {name} while the input is open, got {line!r}")
    p.stdin.close()
    rest = p.stdout.read()
    rc = p.wait()
    if rc != 0 or rest:
        failures.append(f"{form}: exit {rc}, trailing output {rest!r}, {p.stderr.read()!r}")

if failures:
    print("\n".join("FAILED: " + f for f in failures))
    sys.exit(1)
print("all checks passed")
