/*
 * Drives a RedrawServer through request, serve and record: pass() files the requests, serves
 * spectra and then details, and returns the redraws in the order their handlers ran. What is not
 * drawn stays in the server's backlog for a later pass.
 */
#include "displays/screen/redraw_server.h"

#include "core/params/genparm.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

using Calls = std::vector<Redraw>;
// Shared by the connected handlers, which append to it, and pass(), which empties it before
// serving.
Calls calls;

template <Redraw... what>
void record_calls_of() {
    (redraw_handler[what].connect([] { calls.push_back(what); }), ...);
}

class Redraws : public testing::Test {
protected:
    Redraws() {
        reset_redraw_requests();
        genparm[GP_ENABLE_SECOND_FFT] = 1;
        record_calls_of<redraw_wg_spectrum, redraw_cg_oscill, redraw_hg_spectrum, redraw_hg_db_scale,
                        redraw_ag, redraw_ag_graph>();
    }

    ~Redraws() override {
        // Handlers and parameters are global, so they are cleared for the next test.
        redraw_handler = {};
        genparm = {};
    }

    Calls pass(const Calls& requests) {
        for (const Redraw what : requests)
            request_redraw(what);
        calls.clear();
        server.serve_spectra();
        server.serve_details();
        return calls;
    }

    RedrawServer server;
};

TEST_F(Redraws, RequestsMergeExceptTheOscilloscopesSteps) {
    // The two spectrum requests become one redraw, while the second oscilloscope step waits for
    // the next pass.
    EXPECT_EQ(pass({redraw_cg_oscill, redraw_wg_spectrum, redraw_wg_spectrum, redraw_cg_oscill}),
              (Calls{redraw_wg_spectrum, redraw_cg_oscill}));
    EXPECT_EQ(server.backlog(), 1);
    EXPECT_EQ(pass({}), Calls{redraw_cg_oscill});
    EXPECT_EQ(server.backlog(), 0);
}

TEST_F(Redraws, ACurveWaitsForTheScaleThatWouldEraseIt) {
    EXPECT_EQ(pass({redraw_hg_spectrum, redraw_hg_db_scale}), Calls{redraw_hg_db_scale});
    EXPECT_EQ(pass({}), Calls{redraw_hg_spectrum});
}

TEST_F(Redraws, NeedlessRequestsAreDropped) {
    genparm[GP_ENABLE_SECOND_FFT] = 0;
    // The dB scale is dropped because the second FFT is off.
    EXPECT_EQ(pass({redraw_ag, redraw_ag_graph, redraw_hg_db_scale}), Calls{redraw_ag_graph});
    EXPECT_EQ(server.backlog(), 0);
}

} // namespace
} // namespace nivora
