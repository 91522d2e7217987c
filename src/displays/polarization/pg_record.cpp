/*
 * Reads, checks and writes the polarization settings in `pg`, and converts between a record's
 * coefficients and PolWeights. The field ranges guard single values, and a further test guards the
 * three coefficients together. The set-up screen and the polarization window both save through
 * here.
 */
#include "displays/polarization/pg_record.h"

#include "core/base/saturate.h"
#include "core/params/graph_file.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

namespace nivora {
namespace {

using Record = PolarizationRecord;

constexpr Field<Record> pg_fields[] = {
    {"adapt", &Record::adapt, {.min = POL_ADAPTIVE, .max = POL_FIXED}},
    {"avg", &Record::avg, {.min = 1, .max = 1000}},
    {"startpol", &Record::startpol, {.min = 0, .max = 179}},
    {"enable phasing", &Record::enable_phasing, {.min = 0, .max = 1}},
    {"check", &Record::check, {.exactly = PG_CHECK_VALUE}},
    {"angle", &Record::angle, {.min = 0, .max = 180.00001}},
    {"c1", &Record::c1},
    {"c2", &Record::c2},
    {"c3", &Record::c3},
    {"ch2 amp", &Record::ch2_amp, {.min = -30, .max = 30}},
    {"ch2_phase", &Record::ch2_phase, {.min = -360, .max = 360}},
};

bool weights_have_unit_norm() {
    // The tolerance is on the sum of the squares, so a norm from about 0.990 to 1.010 passes.
    constexpr double TOLERANCE = 0.02;
    const auto [c1, c2, c3] = weights_of(pg);
    return std::abs(c1 * c1 + c2 * c2 + c3 * c3 - 1) <= TOLERANCE;
}

} // namespace

bool read_pg() {
    const auto defaults = [] {
        pg = {};
        pg.ytop = saturate(0.72 * screen_height);
        // The size agrees with PolarizationWindow::min_size(): 7 text columns wide and this high.
        pg.ybottom = pg.ytop + 7 * text_height / 2 + 7 * text_width;
        pg.xleft = 27 * text_width;
        pg.xright = 34 * text_width;
        pg.avg = 8;
    };
    if (read_graph_file(GRAPH_PG, pg, pg_fields, defaults) && weights_have_unit_norm())
        return true;
    // A file that fails on its coefficients alone has already filled `pg`, so the defaults must
    // replace it.
    defaults();
    return false;
}

void save_pg() {
    write_graph_file(GRAPH_PG, pg, pg_fields);
}

PolWeights weights_of(const PolarizationRecord& record) {
    return {record.c1, record.c2, record.c3};
}

void set_weights(PolarizationRecord& record, const PolWeights& weights) {
    record.c1 = static_cast<float>(weights.c1);
    record.c2 = static_cast<float>(weights.c2);
    record.c3 = static_cast<float>(weights.c3);
}

} // namespace nivora
