"""Reader of the library's registry store, with the rules the library itself applies,
so that a store the library would refuse is refused here before the library is asked
for its class object.

The store is a text file: line 1 "VELTRANE-REGISTRY 1", then one line per key, the key
name optionally followed by a TAB and its default value; '%', TAB, LF, CR and the other
control bytes are written as %XX. Keys are compared without regard to ASCII case; every
key's parent is listed, none twice, no key has an empty component, and the file ends
with a line feed."""

import os

HEADER = b"VELTRANE-REGISTRY 1"


class StoreError(Exception):
    """The store is missing, cannot be read or breaks the format."""


def store_path():
    """$VELTRANE_REGISTRY, else $XDG_CONFIG_HOME/veltrane/registry (when absolute), else
    $HOME/.config/veltrane/registry; None when none applies."""
    env = os.environ.get("VELTRANE_REGISTRY")
    if env:
        return env
    xdg = os.environ.get("XDG_CONFIG_HOME")
    if xdg and xdg.startswith("/"):
        return xdg + "/veltrane/registry"
    home = os.environ.get("HOME")
    if home:
        return home + "/.config/veltrane/registry"
    return None


def _unescape(field):
    """Undoes the %XX escapes; None on a malformed escape or a raw control byte."""
    out = bytearray()
    k = 0
    while k < len(field):
        c = field[k]
        if c == 0x25:  # '%'
            digits = field[k + 1:k + 3]
            if len(digits) < 2 or not all(
                    d in b"0123456789ABCDEFabcdef" for d in digits):
                return None
            out.append(int(digits, 16))
            k += 3
            continue
        if c < 0x20 or c == 0x7F:
            return None
        out.append(c)
        k += 1
    return bytes(out)


def _lower(key):
    return key.translate(bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                         b"abcdefghijklmnopqrstuvwxyz"))


def parse(text, path="registry store"):
    """{lower-case key: (key, value or None)} of the store text; StoreError when it breaks
    a rule of the format."""
    def bad(line_no, why):
        return StoreError("%s:%d: %s" % (path, line_no, why))

    if not text.endswith(b"\n"):
        raise bad(1, "the store is empty or its last line is incomplete")
    lines = text[:-1].split(b"\n")
    if lines[0] != HEADER:
        raise bad(1, "unknown header")
    keys = {}
    for line_no, line in enumerate(lines[1:], start=2):
        fields = line.split(b"\t")
        if len(fields) > 2:
            raise bad(line_no, "more than one tab")
        key = _unescape(fields[0])
        if key is None:
            raise bad(line_no, "malformed key")
        value = None
        if len(fields) == 2:
            value = _unescape(fields[1])
            if value is None:
                raise bad(line_no, "malformed value")
        if b"" in key.split(b"\\"):
            raise bad(line_no, "empty key or key component")
        low = _lower(key)
        if low in keys:
            raise bad(line_no, "key listed twice")
        keys[low] = (key, value)
    for low, (key, _) in keys.items():
        parent = low.rpartition(b"\\")[0]
        if parent and parent not in keys:
            raise StoreError('%s: the parent of key "%s" is missing' % (path, key.decode("latin-1")))
    return keys


def query(key, path=None):
    """Default value of key (text) in the store at path (default: store_path()); StoreError
    with the reason when there is none."""
    path = path or store_path()
    if not path:
        raise StoreError("no registry store (set VELTRANE_REGISTRY or HOME)")
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        raise StoreError("no registry store at " + path) from None
    except OSError as e:
        raise StoreError("cannot read the registry store %s: %s" % (path, e.strerror)) from None
    entry = parse(text, path).get(_lower(key.encode("latin-1")))
    if entry is None or entry[1] is None:
        raise StoreError("no entry %s in the registry store %s" % (key, path))
    return os.fsdecode(entry[1])
