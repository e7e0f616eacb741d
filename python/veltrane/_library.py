"""The loaded libveltrane.so, shared by every reaction of the process: found through the
registry store, loaded at the first reaction, unloaded after the last one is closed when
the library says that nothing of it is alive any more (DllCanUnloadNow)."""

import ctypes
import os
import threading

import _ctypes

from . import _capi, _registry


class LibraryError(RuntimeError):
    """The library cannot be found, loaded, registered or asked for an object."""


class _Exports:
    """One dlopen of the library file at path and its four server functions."""

    def __init__(self, path):
        try:
            self._dll = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except OSError as e:
            raise LibraryError("cannot load %s: %s" % (path, e)) from None
        self.path = path
        try:
            for name in ("DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                         "DllUnregisterServer"):
                fn = getattr(self._dll, name)
                fn.restype, *fn.argtypes = getattr(_capi, name)
                setattr(self, name, fn)
        except AttributeError:
            self.close(force=True)
            raise LibraryError(path + " does not export the four server functions") from None

    def close(self, force=False):
        """Unloads the library when it says it can be unloaded (or force); True when done."""
        if self._dll is None:
            return True
        if not force and self.DllCanUnloadNow() != _capi.S_OK:
            return False
        handle, self._dll = self._dll._handle, None
        _ctypes.dlclose(handle)
        return True


def installed_library():
    """The library installed beside this package, or None (package used from the sources)."""
    try:
        from . import _install
    except ImportError:
        return None
    path = os.path.normpath(os.path.join(os.path.dirname(__file__), _install.LIBRARY))
    return path if os.path.exists(path) else None


def registered_library(registry=None):
    """Path of the library file registered for MeltReaction_DNA in the store registry
    (default: the one VELTRANE_REGISTRY names); LibraryError otherwise."""
    try:
        return _registry.query(_capi.INPROC_KEY, registry and os.fspath(registry))
    except _registry.StoreError as e:
        raise LibraryError("the library is not registered; call veltrane.register() (%s)" % e) \
            from None


class Server:
    """The library as loaded for reactions: one load, counted users, unload at the last."""

    def __init__(self):
        self._lock = threading.Lock()
        self._exports = None
        self._users = 0

    def acquire(self):
        """A new IMeltReaction object (address) and the loaded exports; loads the library
        at the first one. LibraryError when it is not registered or refuses."""
        with self._lock:
            if self._exports is None:
                # Checked before loading: an unregistered library cannot find its data.
                self._exports = _Exports(registered_library())
            try:
                reaction = self._create_reaction()
            except BaseException:
                self._unload_if_unused()
                raise
            self._users += 1
            return reaction

    def release(self):
        """One user fewer; unloads the library when it was the last and nothing is alive."""
        with self._lock:
            self._users -= 1
            self._unload_if_unused()

    def loaded_path(self):
        """Path of the loaded library file, or None."""
        with self._lock:
            return self._exports.path if self._exports else None

    def _unload_if_unused(self):
        if self._users == 0 and self._exports is not None and self._exports.close():
            self._exports = None

    def _create_reaction(self):
        factory = ctypes.c_void_p()
        hr = self._exports.DllGetClassObject(ctypes.byref(_capi.CLSID_MeltReaction_DNA),
                                             ctypes.byref(_capi.IID_IClassFactory),
                                             ctypes.byref(factory))
        if hr != _capi.S_OK or not factory:
            raise LibraryError("the library gave no class object (0x%08X)" % (hr & 0xFFFFFFFF))
        reaction = ctypes.c_void_p()
        try:
            hr = _capi.table(factory.value, _capi.IClassFactoryVtbl).CreateInstance(
                factory.value, None, ctypes.byref(_capi.IID_IMeltReaction),
                ctypes.byref(reaction))
        finally:
            _capi.release(factory.value, _capi.IClassFactoryVtbl)
        if hr != _capi.S_OK or not reaction:
            raise LibraryError("cannot create a reaction object (0x%08X)" % (hr & 0xFFFFFFFF))
        return reaction.value


SERVER = Server()


def _server_call(name, registry, library):
    """Calls register_server or unregister_server of the registrar of the library file
    on the store registry (None: the library's default location); its HRESULT and its
    messages."""
    exports = _Exports(library)
    try:
        registrar = ctypes.c_void_p()
        hr = exports.DllGetClassObject(ctypes.byref(_capi.CLSID_VeltraneRegistrar),
                                       ctypes.byref(_capi.IID_IVeltraneRegistrar),
                                       ctypes.byref(registrar))
        if hr != _capi.S_OK or not registrar:
            raise LibraryError("%s offers no registrar (0x%08X); it is older than this package"
                               % (library, hr & 0xFFFFFFFF))
        try:
            vt = _capi.table(registrar.value, _capi.IVeltraneRegistrarVtbl)
            store = None if registry is None else os.fsencode(registry)
            hr = getattr(vt, name)(registrar.value, store)
            size = vt.get_text(registrar.value, None, 0) + 1
            buf = ctypes.create_string_buffer(size)
            vt.get_text(registrar.value, buf, size)
        finally:
            _capi.release(registrar.value, _capi.IVeltraneRegistrarVtbl)
    finally:
        # This load's own reference goes whatever else is alive: objects of an open reaction
        # keep the library mapped through the reactions' load, which unloads it after the last
        # one (kept, this reference would map it for the process's life).
        exports.close(force=True)
    return hr, buf.value.decode("utf-8", "replace").strip("\r\n")


def register(registry=None, library=None):
    """Registers the library: writes its five entries into the registry store.

    registry: path of the store, handed to the library as it is (nothing in the process
    environment changes); default $VELTRANE_REGISTRY, else
    $XDG_CONFIG_HOME/veltrane/registry, else ~/.config/veltrane/registry. Reactions read
    the store named by VELTRANE_REGISTRY, so export it when you use a store of your own.
    library: the library file; default the one installed beside this package.
    LibraryError with the library's message when it fails."""
    library = library or installed_library()
    if library is None:
        raise LibraryError("no library installed beside the veltrane package; "
                           "give library=PATH/libveltrane.so")
    hr, text = _server_call("register_server", registry, os.fspath(library))
    if hr != _capi.S_OK:
        raise LibraryError(text or "registration failed (0x%08X)" % (hr & 0xFFFFFFFF))


def unregister(registry=None, library=None):
    """Removes the library's five entries from the registry store (registry as in
    register()). library: default the registered library file, else the installed one.
    LibraryError when it was not registered, or not completely (the entries found are
    removed all the same)."""
    if library is None:
        try:
            library = registered_library(registry)
        except LibraryError:
            library = installed_library()
    if library is None:
        raise LibraryError("no library registered or installed beside the veltrane package; "
                           "give library=PATH/libveltrane.so")
    hr, text = _server_call("unregister_server", registry, os.fspath(library))
    if hr != _capi.S_OK:
        raise LibraryError(text or "the library was not registered, or not completely; "
                                   "the entries found were removed")
