#pragma once

// The spacing of a try repeated after failures: a first delay, doubled after
// each failed try up to a bound, and back to the first once a try succeeds.
class RetryDelay
{
public:
    // The spacing the console uses for the web server and the database: a
    // few seconds at first, at most 15 s apart.
    static constexpr int FIRST_MS = 2000;
    static constexpr int BOUND_MS = 15000;

    RetryDelay(int firstMs = FIRST_MS, int boundMs = BOUND_MS);

    // The delay before the next try; the one after it is longer.
    int next();
    void reset();

private:
    int firstMs;
    int boundMs;
    int currentMs;
};
