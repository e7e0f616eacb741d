"""Duplexes per second through Reaction.duplexes() for random 25-mer perfect matches.

    python3 python/bench/duplexes_bench.py [--count N] [--repeat R] [--array]

Needs the library registered (veltrane.register() or `veltrane register`) and the
package importable (installed, or PYTHONPATH=python)."""

import argparse
import random
import time

import veltrane


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=100000, help="duplexes per call")
    ap.add_argument("--repeat", type=int, default=5, help="calls timed; the best is reported")
    ap.add_argument("--array", action="store_true", help="numpy structured array, not a list")
    ap.add_argument("--length", type=int, default=25, help="strand length")
    args = ap.parse_args()

    rng = random.Random(7)
    strands = ["".join(rng.choice("acgt") for _ in range(args.length)) for _ in range(args.count)]
    pairs = [(s, s) for s in strands]
    best = None
    with veltrane.Reaction() as reaction:
        for _ in range(args.repeat):
            start = time.perf_counter()
            out = reaction.duplexes(pairs, as_array=args.array)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        valid = int(out["valid"].sum()) if args.array else sum(d.valid for d in out)
    print("duplexes(%s): %d %d-mers (%d valid) in %.3f s, %.0f duplexes/s"
          % ("array" if args.array else "list", args.count, args.length, valid, best,
             args.count / best))


if __name__ == "__main__":
    main()
