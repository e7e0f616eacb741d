"""One Reaction per thread: threads compute side by side and get the serial results."""

import random
import threading

import veltrane


def test_two_threads_with_their_own_reactions():
    rng = random.Random(3)
    strands = ["".join(rng.choice("acgt") for _ in range(25)) for _ in range(2000)]
    work = {0: [(s, s) for s in strands], 1: [(s, s[:12] + "a" + s[13:]) for s in strands]}
    kw = {0: {}, 1: dict(na=0.05, mg=0.002)}
    with veltrane.Reaction(**kw[0]) as r0, veltrane.Reaction(**kw[1]) as r1:
        serial = {0: r0.duplexes(work[0]), 1: [r1.duplex(*p) for p in work[1]]}
    got = {}
    start = threading.Barrier(2)

    def run(k):
        with veltrane.Reaction(**kw[k]) as r:
            start.wait()
            got[k] = r.duplexes(work[k]) if k == 0 else [r.duplex(*p) for p in work[k]]

    threads = [threading.Thread(target=run, args=(k,)) for k in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == serial
    assert serial[0] != serial[1][:len(serial[0])]


def test_one_reaction_shared_by_threads_is_serialised():
    s = "gcatgcaagtcagtcgatgc"
    with veltrane.Reaction() as r:
        expected = r.duplex(s, s)
        got = []
        threads = [threading.Thread(target=lambda: got.extend(r.duplex(s, s) for _ in range(200)))
                   for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert got == [expected] * 600
