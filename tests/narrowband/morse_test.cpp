/*
 * Feeds the Morse decoder with signals made from known text and checks what it lists, how fast it
 * takes the keying to be, and which characters come of the list. Text becomes timed elements,
 * those become a key amplitude for each sample, and a model receiver turns that into what the
 * decoder reads: noisy wideband, filtered signal, power, threshold and an averaged keying
 * spectrum. These are brought up to date before each call of the decoder. The character tests skip
 * the signal and build element lists directly.
 */
#include "dsp/fft/fft.h"
#include "narrowband/morse/characters.h"
#include "narrowband/morse/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>

namespace nivora {
namespace {

const std::map<char, std::string> international{
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},    {'E', "."},     {'F', "..-."},
    {'G', "--."},    {'H', "...."},  {'I', ".."},     {'J', ".---"},   {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},     {'N', "-."},    {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},    {'T', "-"},     {'U', "..-"},    {'V', "...-"},   {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},   {'Z', "--.."},  {'0', "-----"},  {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
    {'4', "....-"},  {'5', "....."}, {'6', "-...."},  {'7', "--..."},  {'8', "---.."}, {'9', "----."},
    {'?', "..--.."}, {'/', "-..-."}, {',', "--..--"}, {':', "---..."},
};

/// The elements of a text, from position `start`. Words are five dot lengths apart.
std::vector<Element> keyed(const std::string& text, double dot, double start) {
    std::vector<Element> elements;
    // A length includes one dot of pause at its end, so the middle is that of the first length - 1
    // dots. With a dot of 10, an element of length 4 that starts at 100 is down until 130, has its
    // middle at 115, and the next one starts at 140.
    const auto send = [&](std::uint8_t type) {
        elements.push_back({type, start + (nominal_length(type) - 1) * dot / 2});
        start += nominal_length(type) * dot;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        for (const char sign : international.at(text[i]))
            send(sign == '-' ? DASH : DOT);
        // At the last letter this reads the terminating null that std::string guarantees, so a
        // text without a blank at its end closes with SPACE.
        send(text[i + 1] == ' ' ? WORDSEP : SPACE);
    }
    return elements;
}

/// The baseband rings for a keyed, slowly turning carrier in noise, and the decoder that reads them.
class Receiver {
public:
    // Has to be a power of two, as positions are wrapped with & (RING - 1). That also takes the
    // negative ones of the first step: -16 becomes 16368.
    static constexpr int RING = 1 << 14;
    static constexpr int TRANSFORM = 512;
    static constexpr int STEP = TRANSFORM / 2;

    /// The keying spectrum has `bins` bins, keeps `weight` of its old value at each transform, and is handed
    /// to the decoder after every `wait` transforms.
    explicit Receiver(CwState state, int bins = 100, float weight = 0.9F, int wait = 1)
        : spectrum(bins), weight_(weight), wait_(wait) {
        decoder.cw_decode_state = state;
    }

    /// `key` gives the amplitude at a position.
    void receive(int steps, auto key, float noise) {
        for (int step = 0; step < steps; ++step) {
            for (const SamplePos end = written + STEP; written < end; ++written)
                add_sample(static_cast<float>(key(written)), noise);
            // The filter looks 8 samples ahead, so the last sample it can finish is written - 9.
            // The range also takes in 8 samples that the step before has done, which come out the
            // same.
            for (SamplePos i = written - STEP - 2 * HALF_FILTER; i < written - HALF_FILTER; ++i)
                filter_sample(i);
            average_spectrum();
            // The average takes in every transform, but the decoder gets an empty span unless this
            // one completes a group of wait_.
            const bool is_new = ++spectra_ % wait_ == 0;
            if (written >= analysis_from)
                decoder.cw_decode(written, written - HALF_FILTER, is_new ? spectrum : std::span<float>());
        }
    }

    SamplePos written = 0;
    SamplePos analysis_from = 0;
    std::vector<float> power = std::vector<float>(RING), threshold = power;
    std::vector<Complex> coherent = std::vector<Complex>(RING), wideband = coherent, carrier = coherent;
    std::vector<std::int16_t> runs = std::vector<std::int16_t>(RING);
    std::vector<float> spectrum;
    std::vector<float> response = filter_response();
    CwDisplay display;
    // Built from the vectors above, so it has to be declared after them: members are initialised
    // in the order of their declaration.
    CwDecoder decoder{
        {power, threshold, coherent, wideband, carrier, response, TRANSFORM, 200, 100, RING / 20},
        runs,
        0,
        display};

private:
    static constexpr int HALF_FILTER = 8;
    static constexpr float SIGMA = 2; // samples, of the Gaussian baseband filter
    static constexpr float LEVEL = 1e9;

    static std::vector<float> filter_response() {
        std::vector<float> gains(TRANSFORM / 2);
        // A Gaussian of unit area has the response exp(-2 (pi sigma f)^2), with f = bin /
        // TRANSFORM, so this matches the filter that filter_sample applies. Bin 0 gets 1 and bin
        // 100 about 0.05.
        for (int bin = 0; bin < TRANSFORM / 2; ++bin)
            gains[bin] = std::exp(-2 * std::pow(std::numbers::pi * SIGMA * bin / TRANSFORM, 2));
        return gains;
    }

    void add_sample(float amplitude, float noise) {
        const auto phasor = static_cast<Complex>(std::polar(1.0, 0.002 * written));
        carrier[written % RING] = phasor;
        wideband[written % RING] =
            LEVEL * (amplitude * phasor + noise * Complex(gauss(random), gauss(random)));
    }

    void filter_sample(SamplePos position) {
        Complex sum;
        // 2.5066 is the square root of 2 pi, so the weights add up to nearly one; they reach out
        // to four sigma.
        for (int lag = -HALF_FILTER; lag <= HALF_FILTER; ++lag)
            sum += wideband[(position + lag) & (RING - 1)] *
                   (std::exp(-lag * lag / (2 * SIGMA * SIGMA)) / (2.5066F * SIGMA));
        const auto i = position & (RING - 1);
        // Taking off the carrier's phase leaves the keyed signal real and positive, apart from
        // noise.
        coherent[i] = sum * std::conj(carrier[i]);
        power[i] = std::norm(sum);
        threshold[i] = LEVEL * LEVEL / 4;
    }

    void average_spectrum() {
        std::vector<Complex> work(TRANSFORM);
        for (int j = 0; j < TRANSFORM; ++j) {
            const auto i = (written - TRANSFORM + j) & (RING - 1);
            work[j] = (wideband[i] * std::conj(carrier[i])).real() / LEVEL *
                      std::pow(std::sin(std::numbers::pi * j / TRANSFORM), 2);
        }
        fft.inverse(work);
        for (std::size_t bin = 0; bin < spectrum.size(); ++bin)
            spectrum[bin] = weight_ * spectrum[bin] + (1 - weight_) * std::norm(work[bin]);
    }

    float weight_;
    int wait_;
    int spectra_ = 0;

    Fft fft{TRANSFORM};
    // Default seeding is the same each time, so each Receiver starts on the same noise and a
    // failure can be repeated.
    std::mt19937 random;
    std::normal_distribution<float> gauss;
};

auto key_of(const std::vector<Element>& sent, double dot) {
    // The function returned holds only a reference to the elements, so they must outlive it.
    return [&sent, dot](SamplePos position) {
        double down = 0; // the share of the sample's interval for which the key is down
        // Compares the sample's middle with the element's edge. With a middle at 115 and a half
        // length of 15.3, sample 130 gets 15.3 - 15.5 + 0.5 = 0.3, and sample 131 gets 0.
        for (const Element& element : sent)
            if (element.is_keyed())
                down += std::clamp((element.len - 1) * dot / 2 - std::abs(position + 0.5 - element.mid) + 0.5,
                                   0.0, 1.0);
        return down;
    };
}

TEST(MorseDecoder, ListsWhatWasSent) {
    for (const double dot : {9.0, 10.3, 11.7, 12.5}) {
        const auto sent = keyed("CQ CQ DE W1AW OK7TT G3LTF CQ 599 TNX QSO MY QTH YO9 PSE K", dot, 100);
        Receiver receiver(CwState::FIRST_LOOK);
        // The decoder is first called when the whole text has been sent, and then has at least six
        // steps in which to reach FINISHED.
        receiver.analysis_from = static_cast<SamplePos>(sent.back().mid);
        receiver.receive(receiver.analysis_from / Receiver::STEP + 6, key_of(sent, dot), 0.05F);
        ASSERT_EQ(receiver.decoder.cw_decode_state, CwState::FINISHED) << dot;
        EXPECT_NEAR(receiver.decoder.cwbit_pts(), dot, 0.005 * dot);

        // Every dash is found, nothing is invented, and of the rest only long stretches without a dash are
        // missing.
        const ElementList& list = receiver.decoder.elements();
        const auto among = [dot](const auto& elements, const Element& one) {
            return std::ranges::any_of(elements, [&](const Element& other) {
                return other.type == one.type && std::abs(other.mid - one.mid) < dot / 4;
            });
        };
        double worst = 0; // the largest distance of a listed dash from where it was sent, in dots
        for (const Element& element : sent) {
            EXPECT_TRUE(element.type != DASH || among(list, element)) << dot << ": dash at " << element.mid;
            for (const Element& found : list)
                if (element.type == DASH && found.type == DASH && std::abs(found.mid - element.mid) < dot)
                    worst = std::max(worst, std::abs(found.mid - element.mid) / dot);
        }
        std::printf("dot %.1f points: %d elements listed of %zu sent, dashes within %.3f dot\n", dot,
                    list.size(), sent.size(), worst);
        for (const Element& element : list)
            EXPECT_TRUE(!element.is_keyed() || among(sent, element))
                << dot << ": invented at " << element.mid;
        for (int i = 1; i < list.size(); ++i) {
            const bool short_gap = list[i].unk == 2 || list[i].unk == 4;
            EXPECT_FALSE(short_gap && list[i - 1].is_keyed() && list[i].is_keyed())
                << dot << ": " << list[i].mid;
        }
        EXPECT_GT(list.size(), 0.8 * sent.size());

        // The list is kept, and the run record, which the coherent CW window shows, goes on.
        const int listed = list.size();
        receiver.receive(
            8, [](SamplePos) { return 1.0; }, 0.05F);
        EXPECT_EQ(receiver.decoder.elements().size(), listed);
        EXPECT_GT(receiver.runs[(receiver.written - 100) % Receiver::RING], 50) << dot;
    }
}

TEST(MorseDecoder, TakesTheSpeedOfMachineKeying) {
    // Weak signal CW with its defaults on a 48 kHz input: 187.5 Hz at the baseband, transforms of 512 points,
    // and a filter response of 6.4 points, so 80 bins of keying spectrum, averaged over 600 / 80 = 7 of them
    // and looked at after every second one.
    constexpr double RATE = 187.5;
    for (const double wpm : {18.0, 25.0}) {
        // A dot lasts 1.2 / wpm seconds, so 18 words a minute give 12.5 points and 25 give 9.
        const double dot = 1.2 / wpm * RATE;
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += "CQ TEST DE OK7TT G3LTF W1AW PSE QSL 599 5NN TNX 73 ";
        const auto sent = keyed(text, dot, 100);
        // The weight is the seventh root of a quarter, about 0.82, so after seven transforms an
        // old value counts for a quarter.
        Receiver receiver(CwState::TRACKING, 80, std::pow(0.25F, 1.0F / 7), 2);
        std::vector<float> estimates;
        // The keying of key_of, sample by sample, without looking through every element for each.
        std::vector<double> levels(static_cast<std::size_t>(sent.back().mid + 4 * dot));
        // Each element covers its keyed time and half a dot on both sides, which takes in the
        // partly keyed samples at its edges. The text starts at 100, which keeps the first index
        // above zero. The temporary vector lives to the end of the statement, as the reference in
        // key_of needs.
        for (const Element& element : sent)
            if (element.is_keyed())
                for (auto i = static_cast<SamplePos>(element.mid - element.len * dot / 2);
                     i <= static_cast<SamplePos>(element.mid + element.len * dot / 2); ++i)
                    levels[i] += key_of(std::vector{element}, dot)(i);
        const auto key = [&levels](SamplePos i) { return i < std::ssize(levels) ? levels[i] : 0.0; };
        for (SamplePos end = static_cast<SamplePos>(sent.back().mid); receiver.written < end;) {
            receiver.receive(1, key, 0.05F);
            // The first 30 seconds, 5625 points, are left for the estimate to settle.
            if (receiver.written > 30 * RATE)
                estimates.push_back(receiver.decoder.cwbit_pts());
        }
        // Must stop the test before minmax, which needs at least one value.
        ASSERT_GT(estimates.size(), 50);
        const auto [low, high] = std::ranges::minmax(estimates);
        std::printf("%.0f WPM: a dot of %.2f points, taken as %.2f to %.2f\n", wpm, dot, low, high);
        EXPECT_NEAR(low, dot, 0.05 * dot) << wpm;
        EXPECT_NEAR(high, dot, 0.05 * dot) << wpm;
    }
}

TEST(MorseDecoder, TheIdealDashDoesNotDependOnTheTransformLength) {
    // A slow dash and the reach of the filter on both sides may be longer than the filter's transform.
    constexpr float SIGMA = 2; // samples, of a Gaussian filter
    std::vector<float> power(64), threshold = power;
    std::vector<Complex> coherent(64), wideband = coherent, carrier = coherent;
    // Bin over transform length is the frequency, so both lengths describe one filter: bin 10 of
    // 256 has the gain of bin 40 of 1024.
    const auto shape_for = [&](int transform, float dot) {
        std::vector<float> response(transform / 2);
        for (int bin = 0; bin < transform / 2; ++bin)
            response[bin] = std::exp(-2 * std::pow(std::numbers::pi_v<float> * SIGMA * bin / transform, 2));
        const KeyingSignal signal{power,    threshold, coherent, wideband, carrier,
                                  response, transform, 200,      1000,     100};
        DashFinder finder(signal);
        const auto found = finder.make_cw_dot_filter(dot);
        return std::pair(found.value_or(0), finder.keying_template_len());
    };
    for (const float dot : {9.0F, 18.66F, 30.0F}) {
        const auto [long_dot, long_template] = shape_for(1024, dot);
        EXPECT_NEAR(long_dot, dot, 0.4F) << dot;
        const auto [short_dot, short_template] = shape_for(256, dot);
        EXPECT_EQ(short_dot, long_dot) << dot;
        EXPECT_NEAR(short_template, long_template, 2) << dot;
    }
}

TEST(MorseDecoder, TenMinutesOfAnythingDoNoHarm) {
    const std::pair<double (*)(SamplePos), float> inputs[] = {
        {[](SamplePos) { return 0.0; }, 0},
        {[](SamplePos) { return 0.0; }, 1},
        {[](SamplePos) { return 1.0; }, 0},
        {[](SamplePos position) { return position / 10 % 2 * 1.0; }, 0.01F},
        {[](SamplePos position) { return position % 40 < 30 ? 1.0 : 0.0; }, 0.6F},
    };
    for (const auto& [key, noise] : inputs)
        for (const CwState state : {CwState::TRACKING, CwState::FIRST_LOOK}) {
            Receiver receiver(state);
            // These 468 steps go round the ring more than seven times, so a decoding start left
            // standing would drop out of it.
            for (int step = 0; step < 600 * 200 / Receiver::STEP; ++step) {
                receiver.receive(1, key, noise);
                // When the run began with FIRST_LOOK, a decoder that has gone on to TRACKING is
                // sent back to look again; in the other runs this changes nothing.
                if (receiver.decoder.cw_decode_state == CwState::TRACKING && step % 40 == 0)
                    receiver.decoder.cw_decode_state = state;
            }
            EXPECT_GE(receiver.decoder.cw_decode_start(), receiver.written - Receiver::RING);
            EXPECT_TRUE(std::isfinite(receiver.decoder.cwbit_pts()));
        }
}

ElementList list_of(const std::vector<Element>& elements, float dot) {
    ElementList list(1000);
    list.cwbit_pts = dot;
    for (const Element& element : elements)
        list.cw_insert_element(element);
    return list;
}

TEST(MorseCharacters, TheInternationalTableDecodes) {
    const std::string text = "THE QUICK BROWN FOX JUMPS OVER LAZY DOGS 0123456789 ?/,:";
    // The list starts from a dot of 10 while the text is keyed with 10.4, so the speed has to come
    // from the elements. The E in front is the letter that gets lost.
    ElementList list = list_of(keyed("E" + text, 10.4, 0), 10);
    list.decoded_cwspeed();
    EXPECT_NEAR(list.cwbit_pts, 10.4, 1e-4);
    // Blanks are not in the count returned, though they come back as elements of the list below.
    EXPECT_EQ(cw_make_characters(list), std::ssize(text) - std::ranges::count(text, ' '));
    std::string decoded;
    for (const Element& element : list)
        if (element.is_character())
            decoded += static_cast<char>(element.type);
    EXPECT_EQ(decoded, text); // nothing tells where the first letter began
}

TEST(MorseCharacters, OddListsStayInOrder) {
    std::mt19937 random;
    for (int round = 0; round < 500; ++round) {
        std::vector<Element> elements;
        double position = 0;
        // Up to 59 elements, and an empty list in every sixtieth round. One round in three draws
        // from two types only. About one gap in eight is random and may be zero, so middles can
        // coincide.
        for (int i = round % 60; i > 0; --i) {
            const auto type = static_cast<std::uint8_t>(DASH + random() % (round % 3 ? 4 : 2));
            elements.push_back({type, position += random() % 8 ? 30 : random() % 300});
        }
        ElementList list = list_of(elements, 10);
        list.decoded_cwspeed();
        cw_make_characters(list);
        EXPECT_GT(list.cwbit_pts, 0);
        EXPECT_TRUE(std::ranges::is_sorted(list, {}, &Element::mid));
    }
}

} // namespace
} // namespace nivora
