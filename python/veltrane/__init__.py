"""veltrane: free energy, enthalpy and melting temperature of short DNA duplexes from
Python, computed by the installed libveltrane.so (nearest-neighbour model).

    import veltrane
    with veltrane.Reaction(na=0.05, mg=0.0015, oligo=2.5e-7) as r:
        print(r.duplex("gcatgcaagtcagtcgatgc", "gcatcgactgacttgcatgc", partner=True).Tm)
        print(r.fold("GGGCTTTTGCCC").structure)   # the strand's own hairpin

The library is found through its registry entry (veltrane.register(), or the
`veltrane register` command); VELTRANE_REGISTRY names the registry store."""

from ._library import LibraryError, register, unregister
from ._reaction import Duplex, Fold, NetDuplex, Reaction, record_dtype
from ._dimer import Dimer, hairpin, heterodimer, homodimer, tm

__all__ = ["Dimer", "Duplex", "Fold", "LibraryError", "NetDuplex", "Reaction", "hairpin",
           "heterodimer", "homodimer", "record_dtype", "register", "tm", "unregister"]
