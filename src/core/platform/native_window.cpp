#include "core/platform/native_window.h"

#include "core/platform/native_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace nivora {

namespace {

SDL_Window* window = nullptr;
SDL_Cursor* cross_hair = nullptr;
SDL_Surface* picture = nullptr;
std::vector<SDL_Rect> stored_bands;
std::deque<WindowEvent> ready_events;

/// Where the window loop waits, when the display's connection is known: on that connection and on a
/// counter that other threads raise to wake it. Sent through the display instead, a wake-up would cost
/// the waker a message to the display server and the loop its reply.
int display_connection = -1;
std::atomic<int> wake_counter = -1;

void watch_display_connection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    static const int counter = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // one for the program's life
    if (counter >= 0) {
        display_connection = ConnectionNumber(info.info.x11.display);
        wake_counter = counter;
    }
}

void (*display_loss_handler)() = nullptr;

/// Called by the display library on the thread whose call found the connection broken. Were it to return,
/// the library would end the process there and then, under the threads that are still writing files.
int on_broken_connection(Display*) {
    display_loss_handler();
    for (;;)
        ::pause();
}

/// Whether the counter was raised since the last call; lowers it.
bool take_wake() {
    std::uint64_t raised = 0;
    return ::read(wake_counter, &raised, sizeof raised) == sizeof raised && raised > 0;
}

/// A waterfall in miniature: one trace drifting through blue noise.
void set_icon() {
    constexpr int SIDE = 32;
    std::array<std::uint32_t, SIDE * SIDE> pixels;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const int off_trace = std::abs(x - 12 - y * y / 110);
            const std::uint32_t noise = 0x001050 + (x * 7 + y * 13 + x * y) % 5 * 0x000810;
            pixels[y * SIDE + x] = off_trace == 0   ? 0xFFFF80
                                   : off_trace == 1 ? 0xF04020
                                   : off_trace == 2 ? 0x20A040
                                                    : noise;
        }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), SIDE, SIDE, 32, 4 * SIDE, SDL_PIXELFORMAT_RGB888);
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

void queue_button(const SDL_MouseButtonEvent& event) {
    if (event.button < SDL_BUTTON_LEFT || event.button > SDL_BUTTON_RIGHT)
        return;
    const auto kind = event.state == SDL_PRESSED ? WindowEvent::BUTTON_DOWN : WindowEvent::BUTTON_UP;
    ready_events.push_back({kind, event.button - SDL_BUTTON_LEFT, event.x, event.y});
}

void queue_translation(const SDL_Event& event) {
    switch (event.type) {
    case SDL_USEREVENT: ready_events.push_back({WindowEvent::WAKE}); break;
    case SDL_QUIT: ready_events.push_back({WindowEvent::CLOSE}); break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            ready_events.push_back({WindowEvent::EXPOSED});
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            if (!event.key.repeat)
                ready_events.push_back({WindowEvent::ESCAPE});
        } else if (const int key = key_without_text(event.key.keysym.sym, event.key.keysym.mod)) {
            ready_events.push_back({WindowEvent::KEY, key});
        }
        break;
    case SDL_TEXTINPUT:
        for (const int key : keys_of_text(event.text.text))
            ready_events.push_back({WindowEvent::KEY, key});
        break;
    case SDL_MOUSEMOTION:
        ready_events.push_back({WindowEvent::POINTER_MOVED, 0, event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: queue_button(event.button); break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.y != 0)
            ready_events.push_back({WindowEvent::WHEEL, -event.wheel.y});
        break;
    default: break;
    }
}

/// Queues what the display has sent, or a wake-up; sleeps until there is one or the other.
void await_display_or_wake() {
    for (;;) {
        for (SDL_Event event; SDL_PollEvent(&event);) // reads all that the connection holds
            queue_translation(event);
        if (take_wake())
            ready_events.push_back({WindowEvent::WAKE});
        if (!ready_events.empty())
            return;
        std::array<pollfd, 2> waited{{{display_connection, POLLIN, 0}, {wake_counter, POLLIN, 0}}};
        if (::poll(waited.data(), waited.size(), -1) < 0 && errno != EINTR)
            return;
    }
}

/// The frame that a window manager has put around the window: the title bar and the borders, in pixels.
/// Zero without a window manager. It tells the frame a moment after the window appears.
PixelSize await_frame() {
    constexpr Uint32 PATIENCE_MS = 150;
    constexpr Uint32 POLL_MS = 5;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents(); // what comes meanwhile stays queued for the window loop
        int top = 0, left = 0, bottom = 0, right = 0;
        const bool known = SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0;
        if (!known || top + left + bottom + right > 0 || SDL_GetTicks() - start >= PATIENCE_MS)
            return {left + right, top + bottom};
        SDL_Delay(POLL_MS);
    }
}

/// Whether the display may have been refused for want of file descriptors: a connection to it needs a few.
bool too_few_descriptors() {
    constexpr int NEEDED = 16;
    std::vector<int> opened;
    while (static_cast<int>(opened.size()) < NEEDED) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            break;
        opened.push_back(descriptor);
    }
    const bool too_few = static_cast<int>(opened.size()) < NEEDED && errno == EMFILE;
    for (const int descriptor : opened)
        ::close(descriptor);
    return too_few;
}

} // namespace

PixelSize client_within(PixelSize wanted, PixelSize desktop, PixelSize frame) {
    const auto fit = [](int client, int whole, int border) {
        return client + border > whole ? std::max(whole - border, 1) : client;
    };
    constexpr int WIDTH_STEP = 4; // the frame buffer's rows are whole words of pixels
    const int width =
        std::max(fit(wanted.width, desktop.width, frame.width) / WIDTH_STEP * WIDTH_STEP, WIDTH_STEP);
    return {width, fit(wanted.height, desktop.height, frame.height)};
}

std::optional<PixelSize> open_desktop(void (*on_loss)()) {
    display_loss_handler = on_loss;
    XSetIOErrorHandler(on_broken_connection); // for the connection that SDL is about to open
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // copying a few rows is cheaper than any texture
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_Rect desktop;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_GetDisplayUsableBounds(0, &desktop) != 0)
        return std::nullopt;

    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") {
        SDL_SetError("%s", too_few_descriptors() ? "too many open files (raise the limit, ulimit -n)"
                                                 : "there is no display");
        return std::nullopt;
    }
    for (int display = 1; display < SDL_GetNumVideoDisplays(); ++display)
        if (SDL_Rect further; SDL_GetDisplayUsableBounds(display, &further) == 0)
            SDL_UnionRect(&desktop, &further, &desktop);
    return PixelSize{desktop.w, desktop.h};
}

std::optional<PixelSize> open_native_window(const std::string& title, PixelSize wanted, PixelSize desktop) {
    const PixelSize unframed = client_within(wanted, desktop, {0, 0});
    window = SDL_CreateWindow(title.c_str(), 0, 0, unframed.width, unframed.height, 0);
    if (!window)
        return std::nullopt;
    // Title bar and borders come on top of the picture, and the bottom rows must stay on the desktop.
    const PixelSize size = client_within(wanted, desktop, await_frame());
    if (size.width != unframed.width || size.height != unframed.height)
        SDL_SetWindowSize(window, size.width, size.height);
    picture = SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_RGB888);
    if (!picture)
        return std::nullopt;
    set_icon();
    cross_hair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    SDL_SetCursor(cross_hair);
    SDL_StartTextInput();
    watch_display_connection();
    return size;
}

void close_native_window() {
    // The counter stays open: a thread that wakes the window at this moment must not write into a
    // descriptor that the number has meanwhile been given to.
    wake_counter = -1;
    display_connection = -1;
    SDL_FreeSurface(picture);
    SDL_FreeCursor(cross_hair);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

std::string native_window_error() {
    return SDL_GetError();
}

WindowEvent await_window_event() {
    if (display_connection >= 0 && ready_events.empty())
        await_display_or_wake();
    for (SDL_Event event; ready_events.empty();)
        if (SDL_WaitEvent(&event))
            queue_translation(event);
    const WindowEvent next = ready_events.front();
    ready_events.pop_front();
    return next;
}

void wake_native_window() {
    if (const int counter = wake_counter; counter >= 0) {
        const std::uint64_t one = 1;
        if (::write(counter, &one, sizeof one) == sizeof one || errno == EAGAIN) // EAGAIN: raised already
            return;
    }
    SDL_Event event{.type = SDL_USEREVENT};
    SDL_PushEvent(&event); // the one SDL call that is made for use from other threads
}

void store_window_row(int y, int x, std::span<const std::uint8_t> pixels, const DisplayPalette& palette) {
    auto* row = static_cast<std::uint32_t*>(picture->pixels) + y * (picture->pitch / 4);
    std::ranges::transform(pixels, row + x, [&](std::uint8_t index) { return palette[index]; });

    // Rows that follow each other go up as one band, as wide as all of them: what lies between their
    // columns is in the picture already.
    const int end = x + static_cast<int>(pixels.size());
    if (!stored_bands.empty() && stored_bands.back().y + stored_bands.back().h == y) {
        SDL_Rect& band = stored_bands.back();
        const int left = std::min(band.x, x);
        band.w = std::max(band.x + band.w, end) - left;
        band.x = left;
        ++band.h;
    } else {
        stored_bands.push_back({x, y, end - x, 1});
    }
}

void show_stored_rows() {
    if (SDL_Surface* surface = SDL_GetWindowSurface(window); surface && !stored_bands.empty()) {
        for (SDL_Rect& band : stored_bands) {
            const SDL_Rect source = band;
            SDL_BlitSurface(picture, &source, surface, &band); // clips `band` to the window
        }
        SDL_UpdateWindowSurfaceRects(window, stored_bands.data(), static_cast<int>(stored_bands.size()));
    }
    stored_bands.clear();
}

} // namespace nivora
