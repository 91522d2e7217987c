/*
 * Works out where a level lies on the meter and which labelled lines fit. The height above the
 * foot is `yzero_` + `ygain_` times the level in bels; a label in dB differs from the level by
 * `offset_`, which depends on the scale type. The constructor picks a step from the character
 * height and has `add_lines` fill `lines_`.
 */
#include "displays/meter/meter_scale.h"

#include "core/base/format.h"
#include "core/screen/scale_step.h"
#include "displays/common/plot_height.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr double S_UNIT_DB = 6;
constexpr double S9_DB = 9 * S_UNIT_DB;
constexpr double NO_END = std::numeric_limits<double>::max();

std::string s_unit_label(double db) {
    return db < 0 ? "" : format("   S%d", saturate_round(db / S_UNIT_DB));
}

std::string over_s9_label(double db) {
    return format("S9+%d", saturate_round(db - S9_DB));
}

std::string db_label(double db) {
    return format("%f", db + 0.0).substr(0, 6); // adding 0 takes the sign off -0
}

} // namespace

double mg_offset(const MeterRecord& record) {
    constexpr double ZERO_DBM = 106;
    switch (record.scale_type) {
    case MG_SCALE_S_UNITS: return record.cal_s_units + S_UNIT_DB;
    case MG_SCALE_DBM: return record.cal_dbm + ZERO_DBM;
    case MG_SCALE_SN: return record.cal_sn;
    default: return 0;
    }
}

MeterScale::MeterScale(const MeterRecord& record, int char_height)
    : top_y_(record.ytop + char_height + 3), zero_y_(record.ybottom - char_height - 5), yzero_(record.yzero),
      ygain_(record.ygain), offset_(mg_offset(record)) {
    const bool s_units = record.scale_type == MG_SCALE_S_UNITS;
    double step = 12 * char_height / ygain_; // dB in 1.2 text rows
    // Rounds up to whole S-units: a gain of 2.21 character heights per bel gives 5.4 dB, hence 6.
    if (s_units)
        step = std::trunc(step / S_UNIT_DB + 1) * S_UNIT_DB;
    else
        adjust_scale(step);

    // The value whose height is 0. Truncation may put `first` below it; `add_lines` draws no line
    // there.
    const double at_foot = -10 * yzero_ / ygain_ - offset_;
    const double first = step * std::trunc(at_foot / step);
    double last = add_lines(first, step, s_units ? S9_DB : NO_END, s_units ? s_unit_label : db_label);
    if (s_units) {
        // A step of 6 dB gives trunc(2.2) * 5 = 10, so the lines are S9+10, S9+20 and so on. The
        // factor of at least 1 keeps S9+0 out.
        const double over_step = std::trunc(0.2 * step + 1) * 5;
        const double over_first =
            S9_DB + over_step * std::max(std::floor((at_foot - S9_DB) / over_step), 1.0);
        last = std::max(last, add_lines(over_first, over_step, NO_END, over_s9_label));
    }
    // If no value was reached, `last` is hugely negative and the middle falls back to `first`.
    mid_value_ = 0.1 * (offset_ + (first + std::max(first, last)) / 2);
}

int MeterScale::row(float level) const {
    return plot_row(yzero_ + ygain_ * level, top_y_, zero_y_);
}

double MeterScale::height(double db) const {
    return std::trunc(yzero_ + ygain_ * 0.1 * (db + offset_));
}

double MeterScale::add_lines(double first, double step, double last, std::string (*label)(double)) {
    double reached = -NO_END;
    for (double db = first; db <= last && height(db) < zero_y_ - top_y_; db += step) {
        if (height(db) >= 0)
            lines_.push_back({zero_y_ - saturate(height(db)), label(db)});
        reached = db;
    }
    return reached;
}

} // namespace nivora
