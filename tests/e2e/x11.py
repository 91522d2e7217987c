"""What a window manager does: ask a window to close, frame it, or never show it."""
import ctypes

CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(display_name, window):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    assert display, f"cannot open display {display_name}"
    protocols, delete = (x.XInternAtom(display, name, False) for name in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW"))
    event = Event()
    event.message.type, event.message.window, event.message.format = CLIENT_MESSAGE, int(window), 32
    event.message.message_type, event.message.data[0] = protocols, delete
    assert x.XSendEvent(display, int(window), False, NO_EVENT_MASK, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def _open(display_name):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    assert display, f"cannot open display {display_name}"
    return x, display


def position_on_desktop(display_name, window):
    """Where the window's top left pixel lies on the screen, frame or no frame."""
    x, display = _open(display_name)
    x.XTranslateCoordinates.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
    left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x.XTranslateCoordinates(display, int(window), x.XDefaultRootWindow(display), 0, 0, ctypes.byref(left),
                            ctypes.byref(top), ctypes.byref(child))
    x.XCloseDisplay(display)
    return left.value, top.value


class MapsHeld:
    """A window manager that takes every window's request to be shown and never shows it."""

    def __init__(self, display_name):
        self._x, self._display = _open(display_name)
        substructure_redirect = 1 << 20
        self._x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x.XSelectInput(self._display, self._x.XDefaultRootWindow(self._display), substructure_redirect)
        self._x.XSync(self._display, False)

    def close(self):
        self._x.XCloseDisplay(self._display)
