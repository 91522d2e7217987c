#include "narrowband/baseband/filter_design.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

using Response = std::vector<float>;

constexpr float FIR_THRESHOLD = 3e-8F;
constexpr float FIR_GAIN_PER_POINT = 2.65F;

/// Without a skirt the bin on each edge passes half, so that the passband is two `flat` wide between its
/// half-gain points rather than one bin less, which at coarse bins is much of a narrow filter.
float skirted_gain(FilterWidths widths, int distance) {
    constexpr float EDGE_GAIN = 0.5F;
    const int into_skirt = distance + 1 - widths.flat;
    if (into_skirt <= 0)
        return 1;
    if (widths.curved == 0)
        return into_skirt == 1 ? EDGE_GAIN : 0;
    if (into_skirt >= 2 * widths.curved)
        return 0;
    const float depth = 0.5F * into_skirt / widths.curved;
    return 1 - depth * depth;
}

/// The filter with its frequency axis squeezed by `compression` and moved down by `shift` bins.
Response draw_response(FilterWidths widths, int size, int compression, int shift) {
    Response response(size);
    for (int bin = 0; bin < size; ++bin)
        if (const int distance = std::abs(bin + shift - size / 2) * compression; distance < size / 2)
            response[bin] = skirted_gain(widths, distance);
    return response;
}

/// Thousandths of `halfwidth`, which ends at the edge bin of a filter without a skirt. That bin passes half,
/// and goes with the bin inside it: a notch that cuts the last whole bin cuts it too.
void cut_notches(Response& response, const FilterRequest& request, int halfwidth) {
    const int size = static_cast<int>(response.size());
    for (const Notch& notch : request.notches) {
        const int centre = size / 2 - halfwidth * notch.pos / 1000;
        const int radius = halfwidth * notch.width / 1000;
        for (int bin = std::max(centre - radius, 0); bin <= std::min(centre + radius, size - 1); ++bin)
            response[bin] = 0;
    }
    const int middle = size / 2 - request.shift;
    const FilterWidths widths = request.widths;
    if (widths.curved != 0)
        return;
    for (const int side : {-1, 1})
        if (const int edge = middle + side * widths.flat, inside = edge - side; edge >= 0 && edge < size) {
            if (response[inside] == 0)
                response[edge] = 0;
        }
}

bool is_silent(const Response& response) {
    return std::ranges::max(response) == 0;
}

Response smear(const Response& response, std::span<const float> leakage) {
    const int size = static_cast<int>(response.size());
    const int spread = static_cast<int>(leakage.size()) - 1;
    Response seen(size);
    if (is_silent(response))
        return seen;
    for (int bin = 0; bin < size; ++bin)
        if (response[bin] != 0)
            for (int other = std::max(bin - spread, 0); other <= std::min(bin + spread, size - 1); ++other)
                seen[other] += response[bin] * leakage[std::abs(other - bin)];
    const float peak = std::ranges::max(seen);
    for (float& gain : seen)
        gain /= peak;
    return seen;
}

/// Bins between the points where the gain falls through a half. A tone between two bins meets very nearly
/// the straight line between their gains, so this is the width that is heard.
double half_gain_width(FilterWidths widths, int size) {
    int inside = 0;
    while (inside + 1 < size / 2 && skirted_gain(widths, inside + 1) >= 0.5F)
        ++inside;
    const double above = skirted_gain(widths, inside);
    const double below = inside + 1 < size / 2 ? skirted_gain(widths, inside + 1) : 0;
    return 2 * (inside + (above - 0.5) / (above - below));
}

/// Bins between the outermost points where `seen` falls through `level`, taken as straight between bins.
/// Counting whole bins instead would make a narrow filter up to a bin wider or narrower than it sounds.
double width_at(const Response& seen, float level) {
    const auto reaches = [&](float gain) { return gain >= level; };
    const int size = static_cast<int>(seen.size());
    const int first = static_cast<int>(std::find_if(seen.begin() + 1, seen.end(), reaches) - seen.begin());
    const int last =
        static_cast<int>(std::find_if(seen.rbegin(), seen.rend(), reaches).base() - seen.begin()) - 1;
    const auto beyond = [&](int inside, int outside) {
        if (outside < 0 || outside >= size)
            return 0.5;
        return double(seen[inside] - level) / (seen[inside] - seen[outside]);
    };
    return last - first + beyond(first, first - 1) + beyond(last, last + 1);
}

SymmetricFir to_fir(const Response& response, const Fft3Shape& shape) {
    const auto upper_half = std::span(response).subspan(response.size() / 2);
    return {upper_half, shape.window, FIR_THRESHOLD, FIR_GAIN_PER_POINT * shape.size()};
}

} // namespace

int whole_bins(double hz, double hz_per_bin) {
    constexpr double ROUNDING_MARGIN = 0.001;
    constexpr int BEYOND_ANY_FILTER = 1 << 20;
    return clamp_to_int(hz / hz_per_bin + ROUNDING_MARGIN, 0, BEYOND_ANY_FILTER);
}

FilterWidths fit_filter(FilterWidths wanted, int room, bool whole_skirt) {
    const int skirt_scale = whole_skirt ? 2 : 1;
    const int flat = std::max(wanted.flat, 1);
    const int excess = flat + skirt_scale * wanted.curved - room;
    if (excess <= 0)
        return {flat, wanted.curved};
    const int cut_flat = std::clamp(flat - (whole_skirt ? excess : excess + 1) / 2, 1, std::max(room - 1, 1));
    return {cut_flat, std::max(room - 1 - cut_flat, 0) / skirt_scale};
}

BasebandFilter design_filter(const FilterRequest& request, const Fft3Shape& shape) {
    const int size = shape.size();
    const FilterWidths widths = request.widths;
    BasebandFilter filter{.widths = widths,
                          .halfwidth = std::min(widths.flat + std::max(2 * widths.curved - 1, 0), size / 2),
                          .passband = half_gain_width(widths, size),
                          .response = draw_response(widths, size, 1, request.shift),
                          .carrier = draw_response(widths, size, request.coh_factor, 0)};
    cut_notches(filter.response, request, filter.halfwidth);
    filter.seen_response = smear(filter.response, shape.leakage);
    filter.seen_carrier = smear(filter.carrier, shape.leakage);

    // Notches may leave nothing, but the rest of the receiver still needs a width.
    const Response measured = is_silent(filter.response)
                                  ? smear(draw_response(widths, size, 1, 0), shape.leakage)
                                  : filter.seen_response;
    filter.width_3db = width_at(measured, 0.5F);
    filter.width_30db = width_at(measured, 0.001F);

    for (int bin = 0; bin < size; ++bin)
        filter.response[bin] *= std::sqrt(shape.edge_taper[bin]);
    if (request.fir) {
        filter.fir = to_fir(filter.response, shape);
        filter.carrier_fir = to_fir(filter.carrier, shape);
    }
    return filter;
}

int mix2_size_for(const BasebandFilter& filter, const Fft3Shape& shape, bool oversampled) {
    const int size = shape.size();
    const int reach = filter.halfwidth + shape.window_halfwidth;
    const int fits = round_up_to_power_of_2(static_cast<int>(0.4 * (size + reach / 2) / reach));
    return size / std::max(fits / (oversampled ? 4 : 2), 1);
}

} // namespace nivora
