#pragma once

#include "core/screen/redraw.h"

namespace nivora {

/// The screen thread's side of the redraw requests: what it has served, and in which order it serves them.
class RedrawServer {
public:
    /// Calls the handler once if any requests have come since the last time, and tells whether it did.
    bool serve(Redraw what);

    /// The waterfalls' restarts excepted: the curves, which are worth showing even when time is short.
    void serve_spectra();

    /// Scales, buttons and read-outs.
    void serve_details();

    bool pending(Redraw what) const { return redraw_request[what] != redraw_done_[what]; }

    /// Requests that have not been served.
    int backlog() const;

private:
    bool take(Redraw what);
    void serve_if(bool wanted, Redraw what);

    std::array<int, REDRAW_COUNT> redraw_done_{};
};

/// Between runs: no request may outlive the window that it was meant for.
void reset_redraw_requests();

} // namespace nivora
