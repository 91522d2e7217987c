#pragma once

namespace nivora {

/// s-meter.txt, which other programs poll: it always holds one whole line, with the newest mean level.
class MeterLog {
public:
    /// Empties the file. Each line will be the mean of `points_per_line` points; 0 switches the log off.
    void start(int points_per_line);

    /// `level` is in bels.
    void add(float level);

private:
    int points_per_line_ = 0;
    double start_time_ = 0;
    double sum_ = 0;
    int count_ = 0;
    int line_ = 0;
};

} // namespace nivora
